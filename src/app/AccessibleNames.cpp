#include "app/AccessibleNames.h"

#include <gtkmm/toolbutton.h>
#include <gtkmm/window.h>

#include "app/Mnemonics.h"

namespace vistrel {

void SetAccessibleName(Gtk::Widget& widget, const std::string& text) {
  atk_object_set_name(gtk_widget_get_accessible(widget.gobj()), WithoutMnemonics(text).c_str());
}

void SetToolButtonName(Gtk::ToolButton& button, const std::string& text) {
  SetAccessibleName(button, text);
  if (Gtk::Widget* inner = button.get_child()) SetAccessibleName(*inner, text);
}

void SetMessageBoxTitle(Gtk::Window& box, const std::string& title) {
  box.set_title(title);
  SetAccessibleName(box, title);
}

}  // namespace vistrel

#include "app/FormTexts.h"

#include <gtkmm/button.h>
#include <gtkmm/frame.h>
#include <gtkmm/label.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/toolbutton.h>
#include <gtkmm/window.h>

#include <vector>

#include "app/AccessibleNames.h"
#include "app/Command.h"
#include "app/Mnemonics.h"

namespace vistrel {

namespace {

void CollectByName(GtkWidget* widget, const std::string& name, std::vector<GtkWidget*>& out) {
  if (name == gtk_widget_get_name(widget)) out.push_back(widget);
  if (GTK_IS_CONTAINER(widget)) {
    struct Walk {
      const std::string* name;
      std::vector<GtkWidget*>* out;
    } walk{&name, &out};
    // Internal children too: a dialog's content area is one.
    gtk_container_forall(
        GTK_CONTAINER(widget),
        [](GtkWidget* child, gpointer data) {
          auto* w = static_cast<Walk*>(data);
          CollectByName(child, *w->name, *w->out);
        },
        &walk);
  }
  if (GTK_IS_MENU_ITEM(widget)) {
    if (GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget))) {
      CollectByName(submenu, name, out);
    }
  }
}

// The label of a menu item: its child, or the label in the row of a
// command's item; nullptr for an item without a child yet.
Gtk::Label* MenuItemLabel(Gtk::MenuItem& item) {
  Gtk::Widget* child = item.get_child();
  if (auto* label = dynamic_cast<Gtk::Label*>(child)) return label;
  if (auto* row = dynamic_cast<Gtk::Container*>(child)) {
    for (Gtk::Widget* part : row->get_children()) {
      if (auto* label = dynamic_cast<Gtk::Label*>(part)) return label;
    }
  }
  return nullptr;
}

void ApplyCaption(Gtk::Widget& widget, const std::string& text) {
  if (auto* window = dynamic_cast<Gtk::Window*>(&widget)) {
    window->set_title(text);
  } else if (auto* tool = dynamic_cast<Gtk::ToolButton*>(&widget)) {
    tool->set_label(text);
    SetAccessibleName(*tool, text);
  } else if (auto* item = dynamic_cast<Gtk::MenuItem*>(&widget)) {
    // A command's item holds its caption beside its picture.
    if (Gtk::Label* label = MenuItemLabel(*item)) {
      label->set_text_with_mnemonic(MnemonicCaption(text));
    } else {
      item->set_use_underline(true);
      item->set_label(MnemonicCaption(text));
    }
    // A command's menu item carries a name of its own, which must follow.
    SetAccessibleName(*item, text);
  } else if (auto* button = dynamic_cast<Gtk::Button*>(&widget)) {
    SetMnemonicLabel(*button, text);
  } else if (auto* frame = dynamic_cast<Gtk::Frame*>(&widget)) {
    frame->set_label(text);
  } else if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) {
    SetMnemonicLabel(*label, text);
  } else {
    // A control without a caption of its own is known by its name alone.
    SetAccessibleName(widget, text);
  }
}

}  // namespace

void SetMnemonicLabel(Gtk::Widget& widget, const std::string& caption) {
  if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) {
    if (caption.find('&') != std::string::npos) {
      label->set_text_with_mnemonic(MnemonicCaption(caption));
    } else {
      label->set_text(caption);
    }
  } else if (auto* button = dynamic_cast<Gtk::Button*>(&widget)) {
    button->set_use_underline(true);
    button->set_label(MnemonicCaption(caption));
    SetAccessibleName(*button, caption);
  }
}

void ApplyFormTexts(Gtk::Widget& root, const FormTexts& texts) {
  for (const auto& [target, text] : texts) {
    const std::size_t dot = target.rfind('.');
    if (dot == std::string::npos) continue;
    const std::string name = target.substr(0, dot);
    const std::string property = target.substr(dot + 1);
    std::vector<GtkWidget*> found;
    CollectByName(root.gobj(), name, found);
    for (GtkWidget* raw : found) {
      Gtk::Widget* widget = Glib::wrap(raw);
      if (property == "Caption") ApplyCaption(*widget, text);
      if (property == "Hint") {
        // A hint is "tooltip|status text"; the tooltip shows the short part.
        const std::string tip = ShortHint(text);
        widget->set_tooltip_text(tip);
        // A button that shows only an image is known by its tooltip.
        if (auto* tool = dynamic_cast<Gtk::ToolButton*>(widget)) {
          SetToolButtonName(*tool, tip);
        } else if (dynamic_cast<Gtk::Button*>(widget) && !gtk_button_get_label(GTK_BUTTON(raw))) {
          SetAccessibleName(*widget, tip);
        }
      }
    }
  }
}

void ApplyWindowTexts(const Localization& localization, const std::string& group,
                      Gtk::Widget& root) {
  if (const FormTexts* texts = localization.resources().Form(group)) ApplyFormTexts(root, *texts);
}

}  // namespace vistrel

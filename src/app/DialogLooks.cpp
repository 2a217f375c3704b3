#include "app/DialogLooks.h"

#include <gtkmm/filechooserdialog.h>
#include <gtkmm/window.h>

namespace vistrel {

namespace {

constexpr int kFileChooserWidth = 760;
constexpr int kFileChooserHeight = 520;

}  // namespace

void HideTooltips() {
  for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
    if (window->get_type_hint() == Gdk::WINDOW_TYPE_HINT_TOOLTIP && window->get_visible()) {
      window->hide();
    }
  }
}

void FitFileChooser(Gtk::FileChooserDialog& dialog) {
  dialog.set_default_size(kFileChooserWidth, kFileChooserHeight);
  // The chooser sets its own size when it is mapped, so ours goes in after.
  dialog.signal_map().connect([&dialog] { dialog.resize(kFileChooserWidth, kFileChooserHeight); },
                              true);
}

}  // namespace vistrel

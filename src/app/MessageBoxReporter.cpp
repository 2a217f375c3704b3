#include "app/MessageBoxReporter.h"

#include <gtkmm/messagedialog.h>
#include <gtkmm/window.h>

#include <cstdio>

namespace vistrel {

void MessageBoxReporter::report(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  Gtk::MessageDialog dialog(message, false, Gtk::MESSAGE_ERROR, Gtk::BUTTONS_OK, true);
  dialog.set_title("Vistrel");
  dialog.run();
}

}  // namespace vistrel

#include "app/MessageBoxReporter.h"

#include <gtkmm/messagedialog.h>
#include <gtkmm/window.h>

#include <cstdio>

#include "app/DialogLooks.h"
#include "app/FormTexts.h"
#include "base/ErrorGuard.h"

namespace vistrel {

void MessageBoxReporter::report(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  RunModal([message] {
    HideTooltips();
    Gtk::MessageDialog dialog(message, false, Gtk::MESSAGE_ERROR, Gtk::BUTTONS_OK, true);
    SetMessageBoxTitle(dialog, "Vistrel");
    dialog.run();
  });
}

}  // namespace vistrel

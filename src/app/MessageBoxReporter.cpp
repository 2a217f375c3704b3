#include "app/MessageBoxReporter.h"

#include <gtkmm/messagedialog.h>
#include <gtkmm/window.h>

#include <cstdio>

#include "app/AccessibleNames.h"
#include "app/DialogLooks.h"
#include "base/ErrorGuard.h"

namespace vistrel {

void MessageBoxReporter::report(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  // Counts as showing from now on, even while the box waits for a moment
  // in which it can open.
  *showing_ = true;
  RunModal([message, showing = showing_] {
    struct Closed {
      std::shared_ptr<bool> flag;
      ~Closed() { *flag = false; }
    } closed{showing};
    HideTooltips();
    Gtk::MessageDialog dialog(message, false, Gtk::MESSAGE_ERROR, Gtk::BUTTONS_OK, true);
    SetMessageBoxTitle(dialog, "Vistrel");
    dialog.run();
  });
}

}  // namespace vistrel

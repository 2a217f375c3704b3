#include "app/SingleInstance.h"

#include <gtkmm/messagedialog.h>

#include <cstdio>

#include "app/AccessibleNames.h"
#include "app/BatchIntake.h"
#include "app/MainWindow.h"
#include "app/StringTable.h"
#include "base/Error.h"
#include "base/Log.h"
#include "intake/AddressIntake.h"
#include "intake/TextLines.h"

namespace vistrel {

SingleInstance::SingleInstance() {
  try {
    guard_ = std::make_unique<InstanceGuard>(InstanceSocketPath(ExecutablePath()));
  } catch (const Error& error) {
    // Without the guard the program still runs, on its own.
    std::fprintf(stderr, "%s\n", error.what());
  }
}

int SingleInstance::HandOver(int argc, char** argv, const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  {
    Gtk::MessageDialog box(message, false, Gtk::MESSAGE_INFO, Gtk::BUTTONS_OK, true);
    SetMessageBoxTitle(box, "Vistrel");
    box.run();
  }
  try {
    // Runs once the box is answered. It needs rejected() to have returned true, which also proves
    // that guard_ is set.
    guard_->HandOver(EncodeCommandLine(argc, argv));
  } catch (const Error& error) {
    std::fprintf(stderr, "%s\n", error.what());
  }
  return 0;
}

void SingleInstance::Listen(std::function<void(const std::string&)> onCommandLine) {
  // If the constructor failed there is no guard, and this start takes no hand-overs.
  if (guard_) guard_->Listen(std::move(onCommandLine));
}

void CommandLineReceived(MainWindow& window, BatchIntake& intake, const Localization& texts,
                         const std::string& message) {
  window.deiconify();
  window.present();
  const auto parameters = DecodeCommandLine(message);
  for (const auto& line : parameters) {
    window.AppendLogLine(line);
    std::fprintf(stderr, "%s\n", line.c_str());
  }
  std::fflush(stderr);
  for (const auto& parameter : parameters) {
    const std::string added = NewAddresses(intake.batchText(), parameter);
    if (added.empty()) continue;
    intake.AppendBatchLines(added);
    for (const std::string_view address : SplitLines(std::string_view(added))) {
      Log(FormatMessage(texts.Text(StringId::SecondStartAdded), std::string(address)), 1);
    }
  }
}

}  // namespace vistrel

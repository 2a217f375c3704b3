#pragma once

#include <functional>
#include <memory>
#include <string>

#include "intake/InstanceGuard.h"

namespace vistrel {

class BatchIntake;
class Localization;
class MainWindow;

// The single-instance rule of a start, checked before any window exists.
// A second start of the same executable tells the user, hands its
// parameters to the running copy and ends; the running copy brings its main
// window to the front and writes the parameters into its log view.
class SingleInstance {
 public:
  SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  bool rejected() const { return guard_ && guard_->rejected(); }
  // In a rejected start: shows the message (that Vistrel runs already),
  // then hands over parameters 1 to n. Returns the exit code of the start: 0.
  int HandOver(int argc, char** argv, const std::string& message);
  // In the first copy: starts taking hand-overs on the main loop.
  void Listen(std::function<void(const std::string&)> onCommandLine);

 private:
  std::unique_ptr<InstanceGuard> guard_;
};

// What the running copy does with a hand-over: the main window comes to the
// front (restored if minimised) and each parameter becomes a line of the log
// view, whatever the log level, and of standard error. Addresses among the
// parameters that the batch list does not hold yet are added to it, as the
// clipboard monitor adds them, and the log says so.
void CommandLineReceived(MainWindow& window, BatchIntake& intake, const Localization& texts,
                         const std::string& message);

}  // namespace vistrel

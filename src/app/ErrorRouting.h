#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/ErrorReporter.h"

namespace vistrel {

// Decides where an error that left a handler goes. A message box only helps
// while someone sits in front of the program and no other box is open;
// otherwise (a batch or an HTTP request is being captured, the program is
// closing, a box is already up) the error goes to the log at level 1 and to
// the status bar, so that boxes never pile up and unattended work goes on.
class ErrorRouting : public ErrorReporter {
 public:
  struct Routes {
    // True while nobody is expected to answer a box.
    std::function<bool()> unattended;
    // Shows a text in the status bar.
    std::function<void(const std::string&)> toStatus;
  };

  ErrorRouting(std::shared_ptr<ErrorReporter> boxes, Routes routes);

  void report(const std::string& message) override;

 private:
  std::shared_ptr<ErrorReporter> boxes_;
  Routes routes_;
};

}  // namespace vistrel

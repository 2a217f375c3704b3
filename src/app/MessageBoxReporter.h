#pragma once

#include "base/ErrorReporter.h"

namespace vistrel {

// Reports a handler's error in a modal message box over the main window.
class MessageBoxReporter : public ErrorReporter {
 public:
  void report(const std::string& message) override;
};

}  // namespace vistrel

#pragma once

#include <string>
#include <vector>

#include "base/ErrorGuard.h"

namespace vistrel::testing {

// Keeps every message the error guard reports, in order.
class RecordingReporter : public ErrorReporter {
 public:
  void report(const std::string& message) override { messages.push_back(message); }
  std::vector<std::string> messages;
};

}  // namespace vistrel::testing

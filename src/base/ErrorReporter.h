#pragma once

#include <string>

namespace vistrel {

// Shows the text of an error that left a handler. The program shows a modal
// message box; tests record the texts.
class ErrorReporter {
 public:
  virtual ~ErrorReporter() = default;
  virtual void report(const std::string& message) = 0;
  // True while a report is still in front of the user (a box is open).
  virtual bool showing() const { return false; }
};

}  // namespace vistrel

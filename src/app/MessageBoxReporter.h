#pragma once

#include <memory>

#include "base/ErrorReporter.h"

namespace vistrel {

// Reports a handler's error in a modal message box over the main window,
// one box at a time.
class MessageBoxReporter : public ErrorReporter {
 public:
  void report(const std::string& message) override;
  bool showing() const override { return *showing_; }

 private:
  // Shared with a box whose showing was put off, which may outlive this.
  std::shared_ptr<bool> showing_ = std::make_shared<bool>(false);
};

}  // namespace vistrel

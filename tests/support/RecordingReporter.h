#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/ErrorReporter.h"
#include "base/Log.h"

namespace vistrel::testing {

// Keeps every message the error guard reports, in order, and tells that a
// box is showing for as long as the test says.
class RecordingReporter : public ErrorReporter {
 public:
  void report(const std::string& message) override { messages.push_back(message); }
  bool showing() const override { return boxOpen; }
  std::vector<std::string> messages;
  bool boxOpen = false;
};

// A log sink of its own, for as long as this object lives, whose error
// reports are kept.
class ReportCapture {
 public:
  ReportCapture() { logger_.setErrorReporter(reporter_); }
  ReportCapture(const ReportCapture&) = delete;
  ReportCapture& operator=(const ReportCapture&) = delete;

  const std::vector<std::string>& messages() const { return reporter_->messages; }
  std::shared_ptr<RecordingReporter> reporter() const { return reporter_; }
  Logger& logger() { return logger_; }

 private:
  std::shared_ptr<RecordingReporter> reporter_ = std::make_shared<RecordingReporter>();
  Logger logger_;
};

}  // namespace vistrel::testing

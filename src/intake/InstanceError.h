#pragma once

#include <string>
#include <utility>

#include "base/Error.h"

namespace vistrel {

// The single-instance rule could not do its part. The problem and the
// system's message are kept apart so that the interface can word the message
// in its own language; the message itself is the German one.
class InstanceError : public Error {
 public:
  enum class Problem {
    // The running executable's path cannot be read.
    ExecutablePathUnreadable,
    // A hand-over was asked for, but no copy runs.
    NoRunningCopy,
    // The parameters could not be sent.
    HandOverFailed,
    // The running copy did not confirm them in time.
    NoAnswer,
  };

  explicit InstanceError(Problem problem, std::string systemMessage = {})
      : Error(GermanText(problem, systemMessage)),
        problem_(problem),
        systemMessage_(std::move(systemMessage)) {}

  Problem problem() const { return problem_; }
  // The system's message, where the system gave one.
  const std::string& systemMessage() const { return systemMessage_; }

 private:
  static std::string GermanText(Problem problem, const std::string& systemMessage) {
    switch (problem) {
      case Problem::ExecutablePathUnreadable:
        return "Programmpfad nicht lesbar: " + systemMessage;
      case Problem::NoRunningCopy:
        return "Keine laufende Instanz";
      case Problem::HandOverFailed:
        return "Übergabe an laufende Instanz: " + systemMessage;
      case Problem::NoAnswer:
        return "Laufende Instanz antwortet nicht";
    }
    return systemMessage;
  }

  Problem problem_;
  std::string systemMessage_;
};

}  // namespace vistrel

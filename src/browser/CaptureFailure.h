#pragma once

#include <exception>
#include <string>

#include "base/CaptureTicket.h"
#include "base/Error.h"

namespace vistrel {

// A capture that ended early and has said so itself, in the log and in the
// status bar; whoever waited for it learns that it failed but shows nothing
// more.
class CaptureFailure : public Error {
 public:
  explicit CaptureFailure(const std::string& message,
                          CaptureProblem problem = CaptureProblem::CaptureError)
      : Error(message), problem_(problem) {}
  CaptureProblem problem() const { return problem_; }

 private:
  CaptureProblem problem_;
};

// What kept a capture that ended with the error from its thumbnail.
inline CaptureProblem ProblemOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const CaptureFailure& failure) {
    return failure.problem();
  } catch (...) {
    return CaptureProblem::CaptureError;
  }
}

// Whether an error that ended a capture is a CaptureFailure.
inline bool IsCaptureFailure(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const CaptureFailure&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace vistrel

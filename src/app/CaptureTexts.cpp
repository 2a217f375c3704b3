#include "app/CaptureTexts.h"

#include "base/Error.h"

namespace vistrel {

namespace {

// The reason in the engine's words, or the program's where it has its own.
std::string LoadReason(const Localization& texts, CaptureProblem problem,
                       const std::string& reason) {
  switch (problem) {
    case CaptureProblem::NoAddress:
      return texts.Text(StringId::NoAddress);
    case CaptureProblem::Download:
      return texts.Text(StringId::NotAPageButADownload);
    case CaptureProblem::NotLoaded:
      return texts.Text(StringId::CaptureNotLoaded);
    default:
      return reason;
  }
}

}  // namespace

std::string LoadFailureText(const Localization& texts, const std::string& address,
                            CaptureProblem problem, const std::string& reason) {
  return FormatArguments(texts.Text(StringId::PageNotLoaded),
                         {address, LoadReason(texts, problem, reason)});
}

std::string CaptureProblemText(const Localization& texts, const CaptureOutcome& outcome,
                               unsigned loadLimitSeconds) {
  switch (outcome.problem) {
    case CaptureProblem::NoAddress:
      return texts.Text(StringId::NoAddress);
    case CaptureProblem::LoadFailed:
      // The engine's reason tells a refused connection from an unknown host.
      if (outcome.reason.empty()) return texts.Text(StringId::CaptureLoadFailed);
      return texts.Text(StringId::CaptureLoadFailed) + ": " + outcome.reason;
    case CaptureProblem::Download:
      return texts.Text(StringId::NotAPageButADownload);
    case CaptureProblem::NoElement:
      return texts.Text(StringId::CaptureNoElement);
    case CaptureProblem::TimedOut:
      return FormatMessage(texts.Text(StringId::CaptureTimedOut), std::to_string(loadLimitSeconds));
    case CaptureProblem::NotLoaded:
      return texts.Text(StringId::CaptureNotLoaded);
    case CaptureProblem::NoThumbnail:
      return texts.Text(StringId::CaptureNoFile);
    case CaptureProblem::CaptureError:
    case CaptureProblem::None:
      break;
  }
  return outcome.reason;
}

}  // namespace vistrel

#include "app/CommandLineTexts.h"

#include "base/Error.h"

namespace vistrel {

std::string UsageText(const Localization& texts) { return texts.Text(StringId::Usage) + "\n"; }

std::string UsageProblemText(const Localization& texts, const UsageProblem& problem) {
  switch (problem.kind) {
    case UsageProblem::Kind::UnknownOption:
      return FormatMessage(texts.Text(StringId::UsageUnknownOption), problem.option);
    case UsageProblem::Kind::OutputTwice:
      return texts.Text(StringId::UsageOutputTwice);
    case UsageProblem::Kind::OutputWithoutFolder:
      return texts.Text(StringId::UsageOutputWithoutFolder);
    case UsageProblem::Kind::OutputWithoutCapture:
      return texts.Text(StringId::UsageOutputWithoutCapture);
    case UsageProblem::Kind::CaptureWithoutAddress:
      return texts.Text(StringId::UsageCaptureWithoutAddress);
    case UsageProblem::Kind::JobsNotANumber:
      return texts.Text(StringId::UsageJobsNotANumber);
    case UsageProblem::Kind::JobsWithoutCapture:
      return texts.Text(StringId::UsageJobsWithoutCapture);
    case UsageProblem::Kind::None:
      break;
  }
  return {};
}

std::string BadUsageText(const Localization& texts, const UsageProblem& problem) {
  return "vistrel: " + UsageProblemText(texts, problem) + "\n" + texts.Text(StringId::UsageMore) +
         "\n";
}

}  // namespace vistrel

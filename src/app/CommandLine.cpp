#include "app/CommandLine.h"

namespace vistrel {

namespace {

constexpr const char* kOutputOption = "--output";
constexpr const char* kJobsOption = "--jobs";

// A whole number from 1 to the most jobs, or nothing.
std::optional<int> JobCount(const std::string& text) {
  if (text.empty() || text.size() > 2) return std::nullopt;
  int count = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    count = count * 10 + (c - '0');
  }
  if (count < 1 || count > CommandLine::kMostJobs) return std::nullopt;
  return count;
}

// A lone "-" and an empty word fail the length test, so both count as plain words.
bool IsOption(const std::string& word) { return word.size() > 1 && word[0] == '-'; }

CommandLine Bad(UsageProblem::Kind kind, std::string option = {}) {
  CommandLine line;
  line.mode = StartMode::BadUsage;
  line.problem = {kind, std::move(option)};
  return line;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  bool capture = false;
  bool optionsEnded = false;
  bool jobsGiven = false;
  std::vector<std::string> words;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    if (optionsEnded || !IsOption(word)) {
      words.push_back(word);
      continue;
    }
    if (word == "--") {
      optionsEnded = true;
    } else if (word == "--help" || word == "-h") {
      line.mode = StartMode::Help;
      return line;
    } else if (word == "--version") {
      line.mode = StartMode::Version;
      return line;
    } else if (word == "--capture") {
      capture = true;
    } else if (word == kOutputOption || word.starts_with(std::string(kOutputOption) + "=")) {
      if (line.outputFolder) return Bad(UsageProblem::Kind::OutputTwice);
      std::string folder;
      if (word == kOutputOption) {
        if (i + 1 == arguments.size()) return Bad(UsageProblem::Kind::OutputWithoutFolder);
        folder = arguments[++i];
      } else {
        folder = word.substr(std::string(kOutputOption).size() + 1);
      }
      if (folder.empty()) return Bad(UsageProblem::Kind::OutputWithoutFolder);
      line.outputFolder = folder;
    } else if (word == kJobsOption || word.starts_with(std::string(kJobsOption) + "=")) {
      std::string value;
      if (word == kJobsOption) {
        if (i + 1 == arguments.size()) return Bad(UsageProblem::Kind::JobsNotANumber);
        value = arguments[++i];
      } else {
        value = word.substr(std::string(kJobsOption).size() + 1);
      }
      const std::optional<int> count = JobCount(value);
      if (!count) return Bad(UsageProblem::Kind::JobsNotANumber);
      line.jobs = *count;
      jobsGiven = true;
    } else {
      return Bad(UsageProblem::Kind::UnknownOption, word);
    }
  }
  if (!capture) {
    if (line.outputFolder) return Bad(UsageProblem::Kind::OutputWithoutCapture);
    if (jobsGiven) return Bad(UsageProblem::Kind::JobsWithoutCapture);
    return line;
  }
  if (words.empty()) return Bad(UsageProblem::Kind::CaptureWithoutAddress);
  line.mode = StartMode::Capture;
  line.addresses = std::move(words);
  return line;
}

std::string VersionText() { return std::string("Vistrel ") + VISTREL_VERSION + "\n"; }

std::string CaptureFailureText(const std::string& address, const std::string& reason) {
  return "vistrel: " + address + ": " + reason + "\n";
}

// The number is printed as passed, so callers count from 1: 2 and 5 give "[2/5] " before the
// address.
std::string CaptureProgressText(std::size_t number, std::size_t count, const std::string& address) {
  return "[" + std::to_string(number) + "/" + std::to_string(count) + "] " + address + "\n";
}

}  // namespace vistrel

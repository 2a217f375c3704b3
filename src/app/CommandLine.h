#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vistrel {

// What a start of the program was asked to do.
enum class StartMode {
  // The program with its window and HTTP service; plain parameters go to a
  // running copy as before.
  Window,
  Help,
  Version,
  // One-shot captures of the given addresses, without a window.
  Capture,
  // The arguments make no sense; the reason is in CommandLine::problem.
  BadUsage,
};

// How a start ends, as scripts see it.
enum class ExitStatus {
  Success = 0,
  // At least one address could not be captured.
  CaptureFailed = 1,
  BadUsage = 2,
};

// What is wrong with arguments that make no sense.
struct UsageProblem {
  enum class Kind {
    None,
    // An option the program does not know; option names it.
    UnknownOption,
    OutputTwice,
    OutputWithoutFolder,
    OutputWithoutCapture,
    CaptureWithoutAddress,
    JobsNotANumber,  // missing, not a number, or outside 1 to 8
    JobsWithoutCapture,
  };
  Kind kind = Kind::None;
  std::string option;
  bool operator==(const UsageProblem&) const = default;
};

struct CommandLine {
  StartMode mode = StartMode::Window;
  // Capture: the addresses, as given.
  std::vector<std::string> addresses;
  // Capture: where the files go instead of the SaveDirectory setting.
  std::optional<std::string> outputFolder;
  // Capture: how many addresses are captured at once.
  int jobs = kDefaultJobs;
  static constexpr int kDefaultJobs = 2;
  static constexpr int kMostJobs = 8;
  // BadUsage: what is wrong; the interface words it.
  UsageProblem problem;
};

// Reads the arguments after the program's name. "--help" and "--version"
// win as soon as they are met; any other word beginning with "-" that the
// program does not know is bad usage, so that a misspelt option never starts
// the window instead. Plain words are the addresses of "--capture", or the
// parameters a window start hands to a running copy. "--" ends the options.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The texts of the command line that need no wording, each ending with a
// line break (the others are in CommandLineTexts.h).
std::string VersionText();
// One failed address on standard error.
std::string CaptureFailureText(const std::string& address, const std::string& reason);
// A progress line on standard error: the address about to be captured.
std::string CaptureProgressText(std::size_t number, std::size_t count, const std::string& address);

inline int ExitCode(ExitStatus status) { return static_cast<int>(status); }

}  // namespace vistrel

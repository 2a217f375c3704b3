/*
 * Checks how a list of argument words is turned into a start mode, addresses, an output folder and
 * a problem text, without starting the program. Two tables of cases run through ParseCommandLine,
 * one for accepted input and one for misuse. The last test pins the exit codes and the texts that
 * scripts may depend on. The printer for the mode lies in the mode's own namespace, outside the
 * unnamed one, because GoogleTest finds it by argument-dependent lookup.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/CommandLine.h"

namespace vistrel {

// Readable failures: the mode by name.
void PrintTo(StartMode mode, std::ostream* out) {
  // Indexed by the numeric value of the mode, so the names must follow the order of the
  // enumeration, and a new mode needs its name here.
  static const char* const kNames[] = {"Window", "Help", "Version", "Capture", "BadUsage"};
  *out << kNames[static_cast<int>(mode)];
}

namespace {

using Words = std::vector<std::string>;

// The defaults let a row leave out what it expects to be empty. No output value means that no
// folder was given, which differs from an empty folder name.
struct Case {
  Words arguments;
  StartMode mode;
  Words addresses = {};
  std::optional<std::string> output = std::nullopt;
};

// Results not named in a row are checked as well: in {"--capture", "a", "--help", "--bogus"} the
// address "a" must be gone again, and the words for a window start must not turn up as addresses.
TEST(CommandLineTest, ArgumentsChooseWhatTheStartDoes) {
  const Case cases[] = {
      {{}, StartMode::Window},
      // Parameters for a running copy stay what they were.
      {{"http://example.com/", "ein Text"}, StartMode::Window},
      {{"--help"}, StartMode::Help},
      {{"-h"}, StartMode::Help},
      {{"--version"}, StartMode::Version},
      // Help and version win as soon as they are met, whatever follows.
      {{"--capture", "a", "--help", "--bogus"}, StartMode::Help},
      {{"--version", "--help"}, StartMode::Version},
      {{"--capture", "a", "b"}, StartMode::Capture, {"a", "b"}},
      {{"a", "--capture", "b"}, StartMode::Capture, {"a", "b"}},
      {{"--capture", "a", "--output", "out"}, StartMode::Capture, {"a"}, "out"},
      {{"--output", "out dir", "--capture", "a"}, StartMode::Capture, {"a"}, "out dir"},
      {{"--capture", "--output=out", "a"}, StartMode::Capture, {"a"}, "out"},
      // After "--" a word beginning with "-" is an address, and so is "-".
      {{"--capture", "--", "-x", "--output"}, StartMode::Capture, {"-x", "--output"}},
      {{"--capture", "-"}, StartMode::Capture, {"-"}},
  };
  for (const Case& c : cases) {
    const CommandLine line = ParseCommandLine(c.arguments);
    const std::string shown = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(line.mode, c.mode) << shown << ": " << line.problem;
    EXPECT_EQ(line.addresses, c.addresses) << shown;
    EXPECT_EQ(line.outputFolder, c.output) << shown;
  }
}

// In {"--capture", "--output", "out"} the word "out" is used up as the folder, so no address
// remains. An empty "--output=" counts as a missing folder, and a repeated option is refused even
// when its two spellings are mixed.
TEST(CommandLineTest, BadUsageNamesWhatIsWrong) {
  const struct {
    Words arguments;
    std::string problem;
  } cases[] = {
      {{"--capture"}, "--capture braucht mindestens eine Adresse"},
      {{"--capture", "--output", "out"}, "--capture braucht mindestens eine Adresse"},
      {{"--capture", "a", "--output"}, "--output braucht einen Ordner"},
      {{"--capture", "a", "--output="}, "--output braucht einen Ordner"},
      {{"--capture", "a", "--output", "x", "--output=y"}, "--output ist mehrfach angegeben"},
      {{"--output", "out"}, "--output gilt nur zusammen mit --capture"},
      // A misspelt option must not start the window instead.
      {{"--captur", "a"}, "unbekannte Option --captur"},
      {{"http://example.com/", "-v"}, "unbekannte Option -v"},
  };
  for (const auto& c : cases) {
    const CommandLine line = ParseCommandLine(c.arguments);
    EXPECT_EQ(line.mode, StartMode::BadUsage) << ::testing::PrintToString(c.arguments);
    EXPECT_EQ(line.problem, c.problem) << ::testing::PrintToString(c.arguments);
  }
}

TEST(CommandLineTest, TextsForScripts) {
  EXPECT_EQ(ExitCode(ExitStatus::Success), 0);
  EXPECT_EQ(ExitCode(ExitStatus::CaptureFailed), 1);
  EXPECT_EQ(ExitCode(ExitStatus::BadUsage), 2);
  EXPECT_EQ(VersionText(), "Vistrel 1.0\n");
  const std::string usage = UsageText();
  // Only the presence of these words is required, which leaves the wording of the help free to
  // change.
  for (const char* option : {"--capture", "--output", "--help", "--version", "Xvfb"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
  EXPECT_EQ(BadUsageText("unbekannte Option -x"),
            "vistrel: unbekannte Option -x\nMehr mit: vistrel --help\n");
  EXPECT_EQ(CaptureFailureText("http://127.0.0.1:9/", "die Seite konnte nicht geladen werden"),
            "vistrel: http://127.0.0.1:9/: die Seite konnte nicht geladen werden\n");
  EXPECT_EQ(CaptureProgressText(2, 3, "example.com"), "[2/3] example.com\n");
}

}  // namespace
}  // namespace vistrel

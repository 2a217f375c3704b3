/*
 * Feeds word lists to ParseCommandLine and checks the mode, addresses, output folder, job count
 * and usage problem that come back. Problems found by the parser are then passed to the text
 * functions, once with German and once with English texts, so parsing and wording are tested as
 * one chain. The last test fixes the exit codes and the texts that are printed around them.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/CommandLineTexts.h"
#include "support/TempDir.h"

namespace vistrel {

// Readable failures: the mode by name.
void PrintTo(StartMode mode, std::ostream* out) {
  // Indexed by the numeric value of the mode, so the names must stand in the order of StartMode. A
  // new mode needs its name at the same position, because the index is not checked.
  static const char* const kNames[] = {"Window", "Help", "Version", "Capture", "BadUsage"};
  *out << kNames[static_cast<int>(mode)];
}

// GoogleTest finds PrintTo by argument-dependent lookup, so both overloads stand directly in
// vistrel, where their types live, and not in the unnamed namespace below.
void PrintTo(const UsageProblem& problem, std::ostream* out) {
  *out << "{kind " << static_cast<int>(problem.kind) << ", option '" << problem.option << "'}";
}

namespace {

using ::vistrel::testing::ReadFile;
using ::vistrel::testing::WriteFile;
using Words = std::vector<std::string>;

struct Case {
  Words arguments;
  StartMode mode;
  // Rows that leave out the last two members expect no addresses and no output folder. A missing
  // folder is nullopt, which differs from an empty string.
  Words addresses = {};
  std::optional<std::string> output = std::nullopt;
};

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
    // --capture is a plain switch that takes no value. Words that are neither options nor option
    // values are gathered in order, so "a --capture b" gives the addresses a and b.
    const CommandLine line = ParseCommandLine(c.arguments);
    const std::string shown = ::testing::PrintToString(c.arguments);
    // No row passes --jobs, so the default count must survive in each mode.
    EXPECT_EQ(line.jobs, CommandLine::kDefaultJobs) << shown;
    EXPECT_EQ(line.mode, c.mode) << shown;
    // A start that is not bad usage must leave the problem in its default state.
    EXPECT_EQ(line.problem, UsageProblem{}) << shown;
    EXPECT_EQ(line.addresses, c.addresses) << shown;
    EXPECT_EQ(line.outputFolder, c.output) << shown;
  }
}

// Covers both ends of the accepted range, 1 and 8. The values just outside it, 0 and 9, are among
// the bad usages further down. A leading zero does not change the number: "05" is 5.
TEST(CommandLineTest, JobsTakesANumberFromOneToEight) {
  const struct {
    Words arguments;
    int jobs;
  } cases[] = {
      {{"--capture", "a", "--jobs", "1"}, 1},
      {{"--jobs", "8", "--capture", "a"}, 8},
      {{"--capture", "--jobs=3", "a"}, 3},
      {{"--capture", "--jobs", "05", "a"}, 5},
  };
  for (const auto& c : cases) {
    const CommandLine line = ParseCommandLine(c.arguments);
    const std::string shown = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(line.mode, StartMode::Capture) << shown;
    EXPECT_EQ(line.jobs, c.jobs) << shown;
    // The word after --jobs belongs to the option and must not turn up as a second address.
    EXPECT_EQ(line.addresses, Words{"a"}) << shown;
  }
}

using Kind = UsageProblem::Kind;

// Provides the two languages side by side: one Localization is left as constructed, the other gets
// a language module from a temporary folder.
class CommandLineTextsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string exe = dir.file("vistrel");
    // The module is copied under the path that is passed to LoadLanguageModule plus ".ENU". No
    // program file is needed at that path; it only serves as the stem of the name.
    WriteFile(exe + ".ENU", ReadFile(VISTREL_SOURCE_DIR "/data/vistrel.ENU"));
    // A fatal failure in SetUp keeps the test body from running, so a module that does not load is
    // reported here and not as a series of wrong texts.
    ASSERT_TRUE(english.LoadLanguageModule(9, exe));
  }

  ::vistrel::testing::TempDir dir;
  // Never loads a module, so its texts are the built-in German ones.
  Localization german;
  Localization english;
};

TEST_F(CommandLineTextsTest, BadUsageNamesWhatIsWrongInTheInterfacesLanguage) {
  const struct {
    Words arguments;
    // The option is filled in only for UnknownOption, where the message has to repeat what was
    // typed. The other kinds name their option through the kind itself and leave it empty.
    UsageProblem problem;
    std::string german;
    std::string english;
  } cases[] = {
      {{"--capture"},
       {Kind::CaptureWithoutAddress, ""},
       "--capture braucht mindestens eine Adresse",
       "--capture needs at least one address"},
      {{"--capture", "--output", "out"},
       {Kind::CaptureWithoutAddress, ""},
       "--capture braucht mindestens eine Adresse",
       "--capture needs at least one address"},
      {{"--capture", "a", "--output"},
       {Kind::OutputWithoutFolder, ""},
       "--output braucht einen Ordner",
       "--output needs a folder"},
      {{"--capture", "a", "--output="},
       {Kind::OutputWithoutFolder, ""},
       "--output braucht einen Ordner",
       "--output needs a folder"},
      {{"--capture", "a", "--output", "x", "--output=y"},
       {Kind::OutputTwice, ""},
       "--output ist mehrfach angegeben",
       "--output is given more than once"},
      {{"--output", "out"},
       {Kind::OutputWithoutCapture, ""},
       "--output gilt nur zusammen mit --capture",
       "--output only goes with --capture"},
      {{"--capture", "a", "--jobs"},
       {Kind::JobsNotANumber, ""},
       "--jobs braucht eine Zahl von 1 bis 8",
       "--jobs needs a number from 1 to 8"},
      {{"--capture", "a", "--jobs", "0"},
       {Kind::JobsNotANumber, ""},
       "--jobs braucht eine Zahl von 1 bis 8",
       "--jobs needs a number from 1 to 8"},
      {{"--capture", "a", "--jobs=9"},
       {Kind::JobsNotANumber, ""},
       "--jobs braucht eine Zahl von 1 bis 8",
       "--jobs needs a number from 1 to 8"},
      {{"--capture", "a", "--jobs", "two"},
       {Kind::JobsNotANumber, ""},
       "--jobs braucht eine Zahl von 1 bis 8",
       "--jobs needs a number from 1 to 8"},
      {{"--capture", "a", "--jobs", "-2"},
       {Kind::JobsNotANumber, ""},
       "--jobs braucht eine Zahl von 1 bis 8",
       "--jobs needs a number from 1 to 8"},
      {{"--jobs", "2"},
       {Kind::JobsWithoutCapture, ""},
       "--jobs gilt nur zusammen mit --capture",
       "--jobs only goes with --capture"},
      // A misspelt option must not start the window instead.
      {{"--captur", "a"},
       {Kind::UnknownOption, "--captur"},
       "unbekannte Option --captur",
       "unknown option --captur"},
      {{"http://example.com/", "-v"},
       {Kind::UnknownOption, "-v"},
       "unbekannte Option -v",
       "unknown option -v"},
      // An option's own placeholder stays as it was typed.
      {{"--%s"}, {Kind::UnknownOption, "--%s"}, "unbekannte Option --%s", "unknown option --%s"},
  };
  for (const auto& c : cases) {
    const std::string shown = ::testing::PrintToString(c.arguments);
    // The word after --jobs is taken as its value even when it begins with "-". So "--jobs -2" is
    // reported as JobsNotANumber and not as an unknown option -2.
    const CommandLine line = ParseCommandLine(c.arguments);
    EXPECT_EQ(line.mode, StartMode::BadUsage) << shown;
    EXPECT_EQ(line.problem, c.problem) << shown;
    // The parser returns only a kind and an option, without any wording, so one parsed line can be
    // put into both languages.
    EXPECT_EQ(UsageProblemText(german, line.problem), c.german) << shown;
    EXPECT_EQ(UsageProblemText(english, line.problem), c.english) << shown;
  }
}

TEST_F(CommandLineTextsTest, TextsForScripts) {
  // Scripts see the bare numbers, so they are spelled out here and a reordered enum cannot change
  // them unnoticed.
  EXPECT_EQ(ExitCode(ExitStatus::Success), 0);
  EXPECT_EQ(ExitCode(ExitStatus::CaptureFailed), 1);
  EXPECT_EQ(ExitCode(ExitStatus::BadUsage), 2);
  EXPECT_EQ(VersionText(), "Vistrel 1.0\n");
  for (const Localization* texts : {&german, &english}) {
    const std::string usage = UsageText(*texts);
    // Xvfb is not an option, but the usage text has to mention it in both languages.
    for (const char* option : {"--capture", "--output", "--jobs", "--help", "--version", "Xvfb"}) {
      EXPECT_NE(usage.find(option), std::string::npos) << option << " in " << usage;
    }
    // Three line ends in a row would be two blank lines, so single blank lines between paragraphs
    // are allowed.
    EXPECT_EQ(usage.find("\n\n\n"), std::string::npos) << usage;
    EXPECT_EQ(usage.back(), '\n');
  }
  // Searching backwards from position 0 can match only at the very start, so a result of 0 means
  // that the text begins with this line.
  EXPECT_EQ(UsageText(german).rfind(
                "Aufruf: vistrel [--capture ADRESSE... [--output ORDNER] [--jobs N]]\n", 0),
            0u);
  EXPECT_EQ(UsageText(english).rfind(
                "Usage: vistrel [--capture ADDRESS... [--output FOLDER] [--jobs N]]\n", 0),
            0u);
  const UsageProblem unknown{Kind::UnknownOption, "-x"};
  EXPECT_EQ(BadUsageText(german, unknown),
            "vistrel: unbekannte Option -x\nMehr mit: vistrel --help\n");
  EXPECT_EQ(BadUsageText(english, unknown), "vistrel: unknown option -x\nTry: vistrel --help\n");
  // The reason arrives as finished text, so this function needs no Localization.
  EXPECT_EQ(CaptureFailureText("http://127.0.0.1:9/", "die Seite konnte nicht geladen werden"),
            "vistrel: http://127.0.0.1:9/: die Seite konnte nicht geladen werden\n");
  EXPECT_EQ(CaptureProgressText(2, 3, "example.com"), "[2/3] example.com\n");
}

}  // namespace
}  // namespace vistrel

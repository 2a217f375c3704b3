/*
 * Tests the logic behind an options dialog without the dialog: LoadOptions turns the stored
 * Settings into edit texts, and ApplyOptions parses those texts and stores them. The first tests
 * cover the helpers for numbers, filter widths and language names. The OptionsApplyTest ones make
 * a round trip, usually changing some loaded fields, applying them and reading the result back.
 * The decimal separator is passed in everywhere, so the results do not hang on the locale of the
 * machine.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "base/Error.h"
#include "settings/OptionsValues.h"
#include "settings/Settings.h"
#include "settings/UserNumbers.h"
#include "support/TempDir.h"

namespace vistrel {
namespace {

using ::vistrel::testing::ConfigHome;

// An expected nullopt means that the text is no number in the user's format.
struct ParseCase {
  const char* text;
  const char* separator;
  std::optional<double> expected;
};

// Spaces around the number, a sign, an exponent and a missing digit before the separator are
// allowed. The other separator, grouping as in 1.000,5, hex, inf and an exponent without digits
// are not. With a comma as separator, "1.5" is refused instead of being read as 15 or 1.
TEST(OptionsValuesTest, FilterWidthIsParsedInTheUsersNumberFormatOnly) {
  const ParseCase cases[] = {
      {"1,5", ",", 1.5},          {"1.5", ".", 1.5},
      {" 3 ", ",", 3.0},          {"-0,1", ",", -0.1},
      {"+2", ",", 2.0},           {",5", ",", 0.5},
      {"1E2", ",", 100.0},        {"2,5e-1", ",", 0.25},
      {"1.5", ",", std::nullopt}, {"1,5", ".", std::nullopt},
      {"", ",", std::nullopt},    {"abc", ",", std::nullopt},
      {"1e", ",", std::nullopt},  {"0x10", ".", std::nullopt},
      {"inf", ".", std::nullopt}, {"1.000,5", ",", std::nullopt},
      {",", ",", std::nullopt},   {"1 2", ",", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "' with '" + c.separator + "'");
    EXPECT_EQ(ParseUserFloat(c.text, c.separator), c.expected);
  }
}

TEST(OptionsValuesTest, NotANumberNamesTheTextInTheError) {
  // EXPECT_THROW would check only the type, so the error is caught here to compare its message,
  // which quotes the text as typed.
  try {
    StrToFloat("1.5x", ",");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "'1.5x' is not a valid floating point value");
  }
  // A step has to parse the current text first, so an empty edit throws instead of counting as 0.
  EXPECT_THROW(StepFilterWidth("", 0.1, ","), Error);
}

TEST(OptionsValuesTest, WidthStepsOfOneTenthComeOutWithoutRoundingNoise) {
  EXPECT_EQ(StepFilterWidth("1", 0.1, ","), "1,1");
  EXPECT_EQ(StepFilterWidth("1", -0.1, "."), "0.9");
  EXPECT_EQ(StepFilterWidth("0,1", -0.1, ","), "0");
  EXPECT_EQ(StepFilterWidth("0", -0.1, ","), "-0,1");
  EXPECT_EQ(StepFilterWidth("0,3", 0.1, ","), "0,4");
  // Ten steps up and down again land on the exact start.
  std::string text = "1";
  // The result is fed back as text, as repeated clicks would do, so any noise would show. In plain
  // doubles 1.1 + 0.1 is already 1.2000000000000002.
  for (int i = 0; i < 10; ++i) text = StepFilterWidth(text, 0.1, ",");
  EXPECT_EQ(text, "2");
  // 25 steps down from 2 end at 2 - 2.5 = -0.5, so stepping does not stop at zero.
  for (int i = 0; i < 25; ++i) text = StepFilterWidth(text, -0.1, ",");
  EXPECT_EQ(text, "-0,5");
}

TEST(OptionsValuesTest, DefaultWidthsComeFromTheFilterTableByExactName) {
  EXPECT_EQ(DefaultFilterWidthText("Lanczos3", ","), "3");
  EXPECT_EQ(DefaultFilterWidthText("Box", ","), "0,5");
  EXPECT_EQ(DefaultFilterWidthText("Triangle", "."), "1");
  // The case must match here; a name that is not in the table gives no width rather than some
  // default.
  EXPECT_EQ(DefaultFilterWidthText("lanczos3", ","), std::nullopt);
  EXPECT_EQ(DefaultFilterWidthText("", ","), std::nullopt);
}

TEST(OptionsValuesTest, SpinEditTextThatIsNoIntegerCountsAsZero) {
  EXPECT_EQ(SpinEditValue("1024"), 1024);
  EXPECT_EQ(SpinEditValue(" -3 "), -3);
  EXPECT_EQ(SpinEditValue(""), 0);
  // The text is taken as a whole or not at all: "1,5" does not become 1, nor "12px" 12.
  // 99999999999 does not fit a 32-bit int and gives 0 as well.
  EXPECT_EQ(SpinEditValue("1,5"), 0);
  EXPECT_EQ(SpinEditValue("12px"), 0);
  EXPECT_EQ(SpinEditValue("99999999999"), 0);
}

TEST(OptionsValuesTest, StoredLanguageKeyShowsItsNameOnlyForOfferedRows) {
  EXPECT_EQ(LanguageShownText("de"), "Deutsch");
  EXPECT_EQ(LanguageShownText("en"), "English");
  // "es" is a valid stored key without an offered row, so the key itself is shown. "DE" ends up
  // the same way because keys are compared exactly.
  EXPECT_EQ(LanguageShownText("es"), "es");
  EXPECT_EQ(LanguageShownText("DE"), "DE");
  const auto names = OfferedLanguageNames();
  EXPECT_EQ(names, (std::vector<std::string>{"English", "Deutsch"}));
  // "DE" then selects "Deutsch" only because the list ignores case.
  EXPECT_EQ(FindIgnoringCase(names, "deutsch"), 1);
  EXPECT_EQ(FindIgnoringCase(names, "es"), -1);
}

class OptionsApplyTest : public ::testing::Test {
 protected:
  // gtest builds a new fixture for each test, so every test has its own ConfigHome, in place
  // before the body creates its first Settings.
  ConfigHome home;
};

TEST_F(OptionsApplyTest, FreshStoreLoadsTheDefaults) {
  Settings options;
  const OptionsValues v = LoadOptions(options, ",");
  EXPECT_EQ(v.browserWidth, "800");
  EXPECT_EQ(v.browserHeight, "600");
  EXPECT_EQ(v.thumbWidth, "320");
  EXPECT_EQ(v.thumbHeight, "240");
  EXPECT_EQ(v.browserImageType, "jpg");
  EXPECT_EQ(v.thumbImageType, "jpg");
  EXPECT_EQ(v.autoName, "md5");
  EXPECT_EQ(v.filterName, "Triangle");
  EXPECT_EQ(v.filterWidth, "1");
  EXPECT_EQ(v.language, "Deutsch");
  EXPECT_EQ(v.saveDirectory, options.DefaultSaveDirectory());
  EXPECT_EQ(v.httpPort, "8080");
  EXPECT_EQ(v.loadTimeout, "30");
  EXPECT_EQ(v.queueInterval, "1000");
  EXPECT_EQ(v.readyInterval, "500");
  EXPECT_EQ(v.requestPause, "500");
  EXPECT_FALSE(v.browserFullHeight || v.saveSourceImage || v.showScrollBars);
  EXPECT_TRUE(v.scrollPass);
  EXPECT_TRUE(v.filterNormalize);
}

TEST_F(OptionsApplyTest, ApplyStoresEveryValueAndMapsTheLanguageNameToItsKey) {
  Settings options;
  // Starting from the loaded values matters: ApplyOptions goes through all fields, and those the
  // test leaves alone then hold their current values.
  OptionsValues v = LoadOptions(options, ",");
  v.browserWidth = "1024";
  v.browserHeight = "0";    // not stored
  v.thumbWidth = "";        // not stored
  v.thumbHeight = "-5";     // not stored
  v.browserImageType = "";  // no selection: the empty text is stored
  v.thumbImageType = "png";
  v.saveDirectory = "";
  v.saveSourceImage = true;
  v.filterName = "Lanczos3";
  v.filterWidth = "2,5";
  v.autoName = "numbers";
  v.language = "English";
  v.httpPort = "8181";
  v.scrollPass = false;
  v.filterNormalize = false;
  v.queueInterval = "20";
  v.readyInterval = "10";
  v.requestPause = "";  // a cleared edit is 0, which the pause allows
  ApplyOptions(options, v, ",");

  // A second Settings object shows what reached the store, not what the first one might remember.
  Settings reader;
  EXPECT_EQ(reader.GetBrowserWidth(), 1024);
  // The refused "0" leaves the earlier value in force, here the default 600; the two thumb sides
  // below behave alike.
  EXPECT_EQ(reader.GetBrowserHeight(), 600);
  EXPECT_EQ(reader.GetThumbWidth(), 320);
  EXPECT_EQ(reader.GetThumbHeight(), 240);
  EXPECT_EQ(reader.GetBrowserImageType(), "");
  EXPECT_EQ(reader.GetThumbImageType(), "png");
  EXPECT_EQ(reader.GetSaveDirectory(), "");
  EXPECT_TRUE(reader.GetSaveSourceImage());
  EXPECT_EQ(reader.GetFilterName(), "Lanczos3");
  EXPECT_EQ(reader.GetFilterWidth(), 2.5);
  EXPECT_EQ(reader.GetAutoName(), "numbers");
  // The dialog holds the name "English", the store only its key.
  EXPECT_EQ(reader.GetLanguage(), "en");
  EXPECT_EQ(reader.GetHttpPort(), 8181);
  EXPECT_FALSE(reader.GetScrollPass());
  EXPECT_FALSE(reader.GetFilterNormalize());
  EXPECT_FALSE(LoadOptions(reader, ",").filterNormalize);
  EXPECT_EQ(reader.GetQueueInterval(), 20);
  EXPECT_EQ(reader.GetReadyInterval(), 10);
  EXPECT_EQ(reader.GetRequestPause(), 0);
}

TEST_F(OptionsApplyTest, LoadTimeoutTakesZeroButNoTextThatIsNoNumber) {
  struct Case {
    const char* text;
    int stored;
  } cases[] = {{"12", 12}, {"", 12}, {"abc", 12}, {"-4", 12}, {"0", 0}, {"60", 60}, {" +00 ", 0}};
  Settings options;
  for (const Case& c : cases) {
    OptionsValues v = LoadOptions(options, ",");
    v.loadTimeout = c.text;
    ApplyOptions(options, v, ",");
    // The temporary Settings reads the store anew in each round.
    EXPECT_EQ(Settings().GetLoadTimeout(), c.stored) << "'" << c.text << "'";
  }
}

TEST_F(OptionsApplyTest, ThumbSidesTakeZeroForTheProportionsButNoTextThatIsNoNumber) {
  struct Case {
    const char* text;
    int stored;
  } cases[] = {{"200", 200}, {"", 200}, {"abc", 200}, {"-4", 200}, {"0", 0}, {"150", 150}};
  Settings options;
  for (const Case& c : cases) {
    OptionsValues v = LoadOptions(options, ",");
    v.thumbWidth = c.text;
    v.thumbHeight = c.text;
    ApplyOptions(options, v, ",");
    EXPECT_EQ(Settings().GetThumbWidth(), c.stored) << "'" << c.text << "'";
    EXPECT_EQ(Settings().GetThumbHeight(), c.stored) << "'" << c.text << "'";
  }
}

TEST_F(OptionsApplyTest, UnknownLanguageTextLeavesTheStoredLanguage) {
  home.writeIni("[Config]\nLanguage=sz:es\n");
  Settings options;
  OptionsValues v = LoadOptions(options, ",");
  EXPECT_EQ(v.language, "es");
  v.language = "";  // the list selects nothing for "es"
  // The empty text matches no offered name, so there is no key to store and the old one stays.
  ApplyOptions(options, v, ",");
  EXPECT_EQ(Settings().GetLanguage(), "es");
}

TEST_F(OptionsApplyTest, BadWidthStopsApplyAfterTheValuesBeforeIt) {
  Settings options;
  OptionsValues v = LoadOptions(options, ",");
  v.thumbImageType = "gif";
  v.filterName = "Bell";
  v.filterWidth = "1.5";  // a dot where the user writes a comma
  v.autoName = "string";
  v.language = "English";
  v.httpPort = "8081";
  v.queueInterval = "30";
  v.requestPause = "40";
  try {
    // ApplyOptions stores as it goes and takes nothing back. The image type and the filter name
    // come before the width and are kept; the name method, language, port and intervals come after
    // it and are never reached. Moving a field across the width in ApplyOptions changes this
    // result.
    ApplyOptions(options, v, ",");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "'1.5' is not a valid floating point value");
  }
  Settings reader;
  EXPECT_EQ(reader.GetThumbImageType(), "gif");
  EXPECT_EQ(reader.GetFilterName(), "Bell");
  // The new filter name now stands beside the old width, as the failed text left 1.0 untouched.
  EXPECT_EQ(reader.GetFilterWidth(), 1.0);
  EXPECT_EQ(reader.GetAutoName(), "md5");
  EXPECT_EQ(reader.GetLanguage(), "de");
  EXPECT_EQ(reader.GetHttpPort(), 8080);
  EXPECT_EQ(reader.GetQueueInterval(), 1000);
  EXPECT_EQ(reader.GetRequestPause(), 500);
}

// The dialog shows the default for a value that cannot be read, and saving
// it leaves a clean value behind, even where the default is what was shown.
TEST_F(OptionsApplyTest, ApplyWritesACleanValueOverEveryDamagedOne) {
  // Each entry has the wrong type for its key: numbers and switches get hex data, texts get a
  // dword. A new option should get a row here too.
  const std::pair<const char*, const char*> damaged[] = {
      {"BrowserWidth", "hex:01"},      {"BrowserHeight", "hex:01"},
      {"BrowserImageType", "dword:1"}, {"BrowserFullHeight", "hex:01"},
      {"ThumbWidth", "hex:01"},        {"ThumbHeight", "hex:01"},
      {"ThumbImageType", "dword:1"},   {"SaveDirectory", "dword:1"},
      {"SaveSourceImage", "hex:01"},   {"ShowScrollBars", "hex:01"},
      {"FilterName", "dword:1"},       {"FilterWidth", "hex:zz"},
      {"AutoName", "dword:1"},         {"Language", "dword:1"},
      {"HttpPort", "hex:01"},          {"LoadTimeout", "hex:01"},
      {"ScrollPass", "hex:01"},        {"FilterNormalize", "hex:01"},
      {"QueueInterval", "hex:01"},     {"ReadyInterval", "hex:01"},
      {"RequestPause", "hex:01"},
  };
  std::string ini = "[Config]\n";
  for (const auto& [key, text] : damaged) ini += std::string(key) + "=" + text + "\n";
  home.writeIni(ini);
  Settings options;
  // Loading replaces each unreadable entry by its default, and applying must write that default
  // even though the value it reads back is already equal.
  ApplyOptions(options, LoadOptions(options, ","), ",");
  const std::string written = home.ini();
  for (const auto& [key, text] : damaged) {
    // Only the disappearance of the damaged text is checked, not what replaced it.
    EXPECT_EQ(written.find(std::string(key) + "=" + text), std::string::npos) << key;
  }
}

TEST_F(OptionsApplyTest, ApplyingUnchangedValuesWritesNothing) {
  Settings options;
  // Counterpart to the test above: with no damaged entry, values equal to those in force are
  // skipped, so the file is not even created.
  ApplyOptions(options, LoadOptions(options, ","), ",");
  EXPECT_FALSE(g_file_test(home.iniPath().c_str(), G_FILE_TEST_EXISTS)) << home.ini();
}

}  // namespace
}  // namespace vistrel

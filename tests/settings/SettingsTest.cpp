/*
 * Runs Settings against an ini file in the ConfigHome that each test gets. A typical test writes
 * raw text with home.writeIni, reads it through a getter, calls a setter and compares the file's
 * exact text. Values are stored as a kind and its text, such as dword:800 or sz:png, and the tests
 * pin down how each is read, what gives the default instead, and when a setter writes. SettingsLog
 * joins in where warnings matter; the last tests cover two instances, two processes and failed
 * writes. An instance must outlive the SettingsLog that asks it for the level.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/Error.h"
#include "base/Log.h"
#include "settings/Settings.h"
#include "settings/SettingsWriteError.h"
#include "support/TempDir.h"

namespace vistrel {
namespace {

using ::vistrel::testing::ConfigHome;

// GoogleTest builds a new fixture for each test, so home is made afresh every time. It outlives
// the Settings objects, which are locals of the test bodies.
class SettingsTest : public ::testing::Test {
 protected:
  ConfigHome home;
};

TEST_F(SettingsTest, FreshUserGetsDefaultsAndNothingIsWritten) {
  Settings options;
  EXPECT_EQ(options.GetBrowserWidth(), 800);
  EXPECT_EQ(options.GetBrowserHeight(), 600);
  EXPECT_EQ(options.GetBrowserImageType(), "jpg");
  EXPECT_EQ(options.GetBrowserImageTypeIndex(), 1);
  EXPECT_FALSE(options.GetBrowserFullHeight());
  EXPECT_EQ(options.GetThumbWidth(), 320);
  EXPECT_EQ(options.GetThumbHeight(), 240);
  EXPECT_EQ(options.GetThumbImageTypeIndex(), 1);
  EXPECT_EQ(options.GetFilterName(), "Triangle");
  EXPECT_EQ(options.GetFilterWidth(), 1.0);
  EXPECT_EQ(options.GetSaveDirectory(), options.DefaultSaveDirectory());
  EXPECT_FALSE(options.GetSaveSourceImage());
  EXPECT_EQ(options.GetAutoName(), "md5");
  EXPECT_EQ(options.GetLanguage(), "de");
  EXPECT_EQ(options.GetLanguageId(), 7);
  EXPECT_FALSE(options.GetShowScrollBars());
  EXPECT_TRUE(options.GetScrollPass());
  EXPECT_EQ(options.GetLoglevel(), 5);
  EXPECT_EQ(options.GetHttpPort(), 8080);
  EXPECT_EQ(options.GetLoadTimeout(), 30);
  EXPECT_EQ(options.GetHttpWaitRounds(), 300);
  EXPECT_EQ(options.GetQueueInterval(), 1000);
  EXPECT_EQ(options.GetReadyInterval(), 500);
  EXPECT_EQ(options.GetRequestPause(), 500);
  EXPECT_FALSE(options.GetAcceleratedCompositing());
  EXPECT_TRUE(g_file_test(home.folder().c_str(), G_FILE_TEST_IS_DIR));
  EXPECT_FALSE(g_file_test(home.iniPath().c_str(), G_FILE_TEST_EXISTS));
}

TEST_F(SettingsTest, DefaultSaveDirectoryEndsInThumbsBesideTheExecutable) {
  Settings options;
  const std::string dir = options.DefaultSaveDirectory();
  // "thumbs/" is seven characters; with a shorter text dir.size() - 7 would wrap round and substr
  // would throw. The eighth leaves room for the leading slash.
  ASSERT_GE(dir.size(), 8u);
  EXPECT_EQ(dir.substr(dir.size() - 7), "thumbs/");
  EXPECT_EQ(dir.front(), '/');
}

TEST_F(SettingsTest, EachKindIsWrittenInItsFormAndReadBack) {
  Settings options;
  options.WriteInteger("State", "width", 680);
  options.WriteString("State", "ActivePage", "BrowserPage");
  options.WriteBool("State", "ClipboardMonitor", true);
  options.WriteFloat("Config", "FilterWidth", 1.0);
  const std::string ini = home.ini();
  // dword holds decimal digits here, not hexadecimal ones, and a flag written by WriteBool is
  // text. hex lists the eight bytes of the double, lowest first: 1.0 is 3ff0000000000000, hence
  // six zeros, then f0 and 3f.
  EXPECT_NE(ini.find("width=dword:680"), std::string::npos) << ini;
  EXPECT_NE(ini.find("ActivePage=sz:BrowserPage"), std::string::npos) << ini;
  EXPECT_NE(ini.find("ClipboardMonitor=sz:1"), std::string::npos) << ini;
  EXPECT_NE(ini.find("FilterWidth=hex:00,00,00,00,00,00,f0,3f"), std::string::npos) << ini;
  EXPECT_EQ(options.ReadInteger("State", "width", 0), 680);
  EXPECT_EQ(options.ReadString("State", "ActivePage", ""), "BrowserPage");
  EXPECT_TRUE(options.ReadBool("State", "ClipboardMonitor", false));
  EXPECT_EQ(options.ReadFloat("Config", "FilterWidth", 0), 1.0);
}

TEST_F(SettingsTest, TextSurvivesSpacesNewlinesAndBackslashes) {
  Settings options;
  // A backslash followed by the letter t comes before a real tab, so an escape undone twice or not
  // at all would show. The leading space, the line break and the equals sign could each be
  // mistaken for part of the key file's own syntax.
  const std::string tricky = " leading space\nsecond line\\tab\t=end";
  options.WriteString("Config", "SaveDirectory", tricky);
  EXPECT_EQ(options.GetSaveDirectory(), tricky);
  // The file stays a key file that GLib itself reads.
  GKeyFile* file = g_key_file_new();
  EXPECT_TRUE(g_key_file_load_from_file(file, home.iniPath().c_str(), G_KEY_FILE_NONE, nullptr));
  g_key_file_free(file);
}

struct StoredCase {
  const char* name;
  const char* stored;  // the line in [Config], or "" for none
  int expected;
};
void PrintTo(const StoredCase& c, std::ostream* out) { *out << c.name; }

// SettingsTest already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class IntegerReadTest : public SettingsTest, public ::testing::WithParamInterface<StoredCase> {};

TEST_P(IntegerReadTest, BrowserWidth) {
  const auto& c = GetParam();
  if (c.stored[0]) home.writeIni(std::string("[Config]\n") + c.stored + "\n");
  Settings options;
  EXPECT_EQ(options.GetBrowserWidth(), c.expected);
}

// The digits are read from dword, from sz and without a kind. A width must be positive, so 0 and
// -5 give the default 800, and the key's name is matched without regard to letter case.
INSTANTIATE_TEST_SUITE_P(
    Kinds, IntegerReadTest,
    ::testing::Values(StoredCase{"missing", "", 800},
                      StoredCase{"dword", "BrowserWidth=dword:1024", 1024},
                      StoredCase{"text", "BrowserWidth=sz:1024", 1024},
                      StoredCase{"hand_edit_without_kind", "BrowserWidth=1100", 1100},
                      StoredCase{"zero", "BrowserWidth=dword:0", 800},
                      StoredCase{"negative", "BrowserWidth=dword:-5", 800},
                      StoredCase{"case_insensitive_name", "browserwidth=dword:900", 900}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsTest, NonPositiveIntegersAreCachedButNeverWritten) {
  home.writeIni("[Config]\nBrowserWidth=dword:0\n");
  Settings options;
  EXPECT_EQ(options.GetBrowserWidth(), 800);
  options.SetBrowserWidth(0);
  options.SetBrowserWidth(-1);
  EXPECT_EQ(home.ini(), "[Config]\nBrowserWidth=dword:0\n");
  // 800 is also what the getter returned above, yet it must be written here: the file still holds
  // the unusable 0.
  options.SetBrowserWidth(800);
  EXPECT_EQ(home.ini(), "[Config]\nBrowserWidth=dword:800\n");
}

TEST_F(SettingsTest, IntegerKeptAsTextIsWrittenAsText) {
  home.writeIni("[Config]\nBrowserWidth=sz:1024\n");
  Settings options;
  EXPECT_EQ(options.GetBrowserWidth(), 1024);
  // The kind found in the file is kept for an integer, so an sz entry stays one. Text flags
  // differ, as the next test shows.
  options.SetBrowserWidth(800);
  EXPECT_EQ(home.ini(), "[Config]\nBrowserWidth=sz:800\n");
}

TEST_F(SettingsTest, BooleanStoredAsDwordReadsTrueAndIsWrittenBackAsText) {
  home.writeIni("[Config]\nShowScrollBars=dword:1\n");
  Settings options;
  EXPECT_TRUE(options.GetShowScrollBars());
  // A text flag goes back to its own kind: dword:1 is read as true, but the new value is stored as
  // sz:0.
  options.SetShowScrollBars(false);
  EXPECT_EQ(home.ini(), "[Config]\nShowScrollBars=sz:0\n");
}

TEST_F(SettingsTest, ScrollPassIsADwordOnByDefault) {
  Settings options;
  options.SetScrollPass(false);
  EXPECT_EQ(home.ini(), "[Config]\nScrollPass=dword:0\n");
  EXPECT_FALSE(options.GetScrollPass());
  // The file changes behind the instance's back. The getter reads the 7 as on, and because of that
  // read the second set of false counts as a change and is written, although the last set was
  // false too.
  home.writeIni("[Config]\nScrollPass=dword:7\n");
  EXPECT_TRUE(options.GetScrollPass());
  options.SetScrollPass(false);
  EXPECT_EQ(home.ini(), "[Config]\nScrollPass=dword:0\n");
}

TEST_F(SettingsTest, FilterNormalizeIsADwordThatDefaultsToOne) {
  Settings options;
  EXPECT_TRUE(options.GetFilterNormalize());
  options.SetFilterNormalize(false);
  EXPECT_EQ(home.ini(), "[Config]\nFilterNormalize=dword:0\n");
  // A new instance is asked, so that the answer comes from the file and not from what options
  // holds.
  EXPECT_FALSE(Settings().GetFilterNormalize());
  home.writeIni("[Config]\nFilterNormalize=7\n");  // a hand edit: any other number is on
  EXPECT_TRUE(Settings().GetFilterNormalize());
  // A store that never read the value still writes the default over a 0.
  home.writeIni("[Config]\nFilterNormalize=dword:0\n");
  Settings().SetFilterNormalize(true);
  EXPECT_TRUE(Settings().GetFilterNormalize());
}

TEST_F(SettingsTest, SetterSkipsTheCachedValue) {
  Settings options;
  options.SetThumbHeight(300);
  // ReadInteger is used instead of the getter, since a getter's read can renew the remembered
  // value, as with ScrollPass above, and the repeated set would then no longer be skipped.
  EXPECT_EQ(options.ReadInteger("Config", "ThumbHeight", 0), 300);
  // Someone else writes; the second identical set is skipped and keeps theirs.
  options.WriteInteger("Config", "ThumbHeight", 123);
  options.SetThumbHeight(300);
  EXPECT_EQ(options.ReadInteger("Config", "ThumbHeight", 0), 123);
}

TEST_F(SettingsTest, ImageTypeIndexIsCaseSensitiveAndKeepsTheLastMatch) {
  home.writeIni("[Config]\nThumbImageType=sz:JPG\n");
  Settings fresh;
  // Index 0 stands for no match: "JPG" is not "jpg", and this instance has no earlier match to
  // fall back on.
  EXPECT_EQ(fresh.GetThumbImageTypeIndex(), 0);

  Settings options;
  options.SetThumbImageType("png");
  EXPECT_EQ(options.GetThumbImageTypeIndex(), 2);
  // No type matches "tiff", so the index stays at the 2 of "png"; the index alone does not tell
  // whether the current type is known.
  options.SetThumbImageType("tiff");
  EXPECT_EQ(options.GetThumbImageTypeIndex(), 2);
}

TEST_F(SettingsTest, LanguageIdOfUnknownLanguageIsZeroForAFreshInstance) {
  home.writeIni("[Config]\nLanguage=sz:fr\n");
  Settings options;
  // The same rule as for image types: an unknown language gives 0 until one has matched, and
  // afterwards the last match stays, here the 9 of "en" for "EN".
  EXPECT_EQ(options.GetLanguageId(), 0);
  options.SetLanguage("en");
  EXPECT_EQ(options.GetLanguageId(), 9);
  options.SetLanguage("EN");
  EXPECT_EQ(options.GetLanguageId(), 9);
}

TEST_F(SettingsTest, LoglevelZeroGivesFive) {
  home.writeIni("[Config]\nLoglevel=dword:0\n");
  Settings options;
  EXPECT_EQ(options.GetLoglevel(), 5);
}

TEST_F(SettingsTest, OverriddenSaveDirectoryHoldsForThisInstanceOnlyAndIsNeverStored) {
  home.writeIni("[Config]\nSaveDirectory=sz:/stored\n");
  Settings options;
  Settings other;
  // The override comes back exactly as given: it stays relative and gets no slash at the end.
  options.OverrideSaveDirectory("out");
  EXPECT_EQ(options.GetSaveDirectory(), "out");
  EXPECT_EQ(other.GetSaveDirectory(), "/stored");
  other.SetSaveDirectory("/changed");
  EXPECT_EQ(options.GetSaveDirectory(), "out") << "a stored change does not reach it";
  EXPECT_EQ(home.ini(), "[Config]\nSaveDirectory=sz:/changed\n");
}

TEST_F(SettingsTest, EmptyTextIsReturnedAsStored) {
  home.writeIni("[Config]\nSaveDirectory=sz:\n");
  Settings options;
  // An empty stored text is a value of its own and is not replaced by the default folder.
  EXPECT_EQ(options.GetSaveDirectory(), "");
}

// The intervals must be at least 1 ms; the request's pause may be 0. A stored
// value out of range reads as the default, and a setter ignores it.
// ServiceViews is 0 to 8; anything else serves through the window's browser.
TEST_F(SettingsTest, ServiceViewsTakeZeroToEight) {
  // The empty entry leaves the group without the key. 8 is the last value taken; 9 falls back to
  // the default 0 instead of being cut down to 8.
  const struct {
    const char* stored;
    int views;
  } cases[] = {
      {"", 0},
      {"ServiceViews=dword:1\n", 1},
      {"ServiceViews=dword:8\n", 8},
      {"ServiceViews=dword:9\n", 0},
      {"ServiceViews=dword:-1\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    home.writeIni(std::string("[Config]\n") + c.stored);
    Settings options;
    EXPECT_EQ(options.GetServiceViews(), c.views);
  }
}

TEST_F(SettingsTest, PacingKeysTakeTheirRanges) {
  struct Case {
    const char* stored;
    int queue, ready, pause;
  };
  // The second entry shows the difference in range: a stored 0 turns the intervals into 1000 and
  // 500 but stands as a pause. The third turns all three into defaults, and in the fourth one
  // unreadable value, x, leaves its neighbours alone.
  const Case cases[] = {
      {"QueueInterval=dword:50\nReadyInterval=dword:20\nRequestPause=dword:0\n", 50, 20, 0},
      {"QueueInterval=dword:0\nReadyInterval=dword:0\nRequestPause=dword:0\n", 1000, 500, 0},
      {"QueueInterval=dword:-5\nReadyInterval=dword:-1\nRequestPause=dword:-1\n", 1000, 500, 500},
      {"QueueInterval=sz:250\nReadyInterval=sz:x\nRequestPause=sz:75\n", 250, 500, 75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    home.writeIni(std::string("[Config]\n") + c.stored);
    Settings options;
    EXPECT_EQ(options.GetQueueInterval(), c.queue);
    EXPECT_EQ(options.GetReadyInterval(), c.ready);
    EXPECT_EQ(options.GetRequestPause(), c.pause);
  }

  home.writeIni("[Config]\n");
  Settings options;
  options.SetQueueInterval(0);
  options.SetReadyInterval(-3);
  options.SetRequestPause(-1);
  EXPECT_EQ(home.ini().find("Interval"), std::string::npos) << home.ini();
  EXPECT_EQ(home.ini().find("RequestPause"), std::string::npos) << home.ini();
  options.SetQueueInterval(20);
  options.SetReadyInterval(10);
  options.SetRequestPause(0);
  Settings reader;
  EXPECT_EQ(reader.GetQueueInterval(), 20);
  EXPECT_EQ(reader.GetReadyInterval(), 10);
  EXPECT_EQ(reader.GetRequestPause(), 0);
}

TEST_F(SettingsTest, HttpPortOutsideThePortRangeGivesTheDefault) {
  home.writeIni("[Config]\nHttpPort=dword:70000\n");
  // 70000 lies above 65535, the highest port. It is replaced by the default, not cut to 16 bits,
  // which would give 4464.
  Settings options;
  EXPECT_EQ(options.GetHttpPort(), 8080);
  options.SetHttpPort(8181);
  EXPECT_EQ(options.GetHttpPort(), 8181);
}

TEST_F(SettingsTest, LoadTimeoutTakesZeroForNoLimitAndANegativeValueGivesTheDefault) {
  // Unlike for the widths, 0 is a valid value here and must not turn into the default 30; -1 does.
  struct Case {
    const char* stored;
    int read;
  } cases[] = {{"LoadTimeout=dword:0", 0},
               {"LoadTimeout=dword:5", 5},
               {"LoadTimeout=7", 7},
               {"LoadTimeout=dword:-1", 30}};
  for (const Case& c : cases) {
    home.writeIni(std::string("[Config]\n") + c.stored + "\n");
    EXPECT_EQ(Settings().GetLoadTimeout(), c.read) << c.stored;
  }
  // Zero can be set; a negative value is not stored.
  home.writeIni("[Config]\nLoadTimeout=dword:45\n");
  Settings options;
  options.SetLoadTimeout(0);
  EXPECT_EQ(Settings().GetLoadTimeout(), 0);
  options.SetLoadTimeout(-3);
  EXPECT_EQ(Settings().GetLoadTimeout(), 0);
}

// Every line that reaches the log while the object lives, with its level
// source asking the settings, as the program's does.
class SettingsLog {
 public:
  // The level source holds a reference, so options must outlive this object; the tests declare it
  // first. The view captures this, so in a copied or moved object the lines would still go to the
  // old one.
  explicit SettingsLog(Settings& options) {
    // Each question for the level runs a getter, and that getter may itself log a warning while
    // another line is being logged.
    logr_.setLevelSource([&options] { return options.GetLoglevel(); });
    logr_.setView([this](const std::string& line) { lines_.push_back(line); });
  }
  const std::vector<std::string>& lines() const { return lines_; }
  long Count(const std::string& part) const {
    return std::count_if(lines_.begin(), lines_.end(), [&](const std::string& line) {
      return line.find(part) != std::string::npos;
    });
  }

 private:
  Logger logr_;
  std::vector<std::string> lines_;
};

struct ReadCase {
  const char* name;
  const char* stored;  // the line in [Config]
  const char* getter;
  std::string expected;      // the getter's result as text
  const char* warning = "";  // a part of the one warning, or "" for none
};
void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

// Turns the getter's name in a case into a call. Decimals come out with six places, so 1.5 is
// compared as "1.500000". An unknown name is a failure in itself, whatever text the case expects.
std::string Get(Settings& options, const std::string& getter) {
  if (getter == "Loglevel") return std::to_string(options.GetLoglevel());
  if (getter == "ThumbWidth") return std::to_string(options.GetThumbWidth());
  if (getter == "BrowserHeight") return std::to_string(options.GetBrowserHeight());
  if (getter == "HttpPort") return std::to_string(options.GetHttpPort());
  if (getter == "FilterWidth") return std::to_string(options.GetFilterWidth());
  if (getter == "AutoName") return options.GetAutoName();
  if (getter == "SaveSourceImage") return options.GetSaveSourceImage() ? "1" : "0";
  if (getter == "HttpWaitRounds") return std::to_string(options.GetHttpWaitRounds());
  ADD_FAILURE() << "no getter " << getter;
  return {};
}

class ValueReadTest : public SettingsTest, public ::testing::WithParamInterface<ReadCase> {};

// A value that cannot be read gives the default and one warning however
// often it is read, and every other value keeps working.
TEST_P(ValueReadTest, GivesTheValueOrTheDefaultWithOneWarning) {
  const auto& c = GetParam();
  // The case's line comes first, so the BrowserWidth after it shows that reading goes on past a
  // damaged value.
  home.writeIni(std::string("[Config]\n") + c.stored + "\nBrowserWidth=dword:1111\n");
  Settings options;
  SettingsLog log(options);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Get(options, c.getter), c.expected);
  EXPECT_EQ(options.GetBrowserWidth(), 1111);
  if (c.warning[0]) {
    ASSERT_EQ(log.lines().size(), 1u) << ::testing::PrintToString(log.lines());
    EXPECT_EQ(log.lines()[0].rfind("Settings: [Config] ", 0), 0u) << log.lines()[0];
    EXPECT_NE(log.lines()[0].find(c.warning), std::string::npos) << log.lines()[0];
  } else {
    EXPECT_TRUE(log.lines().empty()) << ::testing::PrintToString(log.lines());
  }
}

// 99999999999 is more than 32 bits hold, and 1e999 overflows a double to infinity; both count as
// unreadable. hex:00,00,00,00,00,00,04,40 is 4004000000000000, which is 1.25 times 2, so 2.5; with
// two or nine bytes instead of eight the value is refused. A zero in HttpWaitRounds gives the
// default without a warning, while a port out of range is reported.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ValueReadTest,
    ::testing::Values(
        ReadCase{"loglevel_beyond_32_bits", "Loglevel=dword:99999999999", "Loglevel", "5",
                 "Loglevel=dword:99999999999 cannot be read; the default 5 is used"},
        ReadCase{"loglevel_typed", "Loglevel=3", "Loglevel", "3"},
        ReadCase{"width_as_binary", "ThumbWidth=hex:01,02", "ThumbWidth", "320",
                 "ThumbWidth=hex:01,02 cannot be read; the default 320 is used"},
        ReadCase{"width_typed", "ThumbWidth= 400", "ThumbWidth", "400"},
        ReadCase{"width_decimal", "ThumbWidth=320.5", "ThumbWidth", "320", "ThumbWidth=320.5"},
        ReadCase{"width_text_not_a_number", "ThumbWidth=sz:wide", "ThumbWidth", "320",
                 "ThumbWidth=sz:wide"},
        ReadCase{"height_unknown_kind", "BrowserHeight=qword:5", "BrowserHeight", "600",
                 "BrowserHeight=qword:5"},
        ReadCase{"height_damaged_dword", "BrowserHeight=dword:12x", "BrowserHeight", "600",
                 "BrowserHeight=dword:12x"},
        ReadCase{"height_long_binary", "BrowserHeight=hex:01,02,03,04,05", "BrowserHeight", "600",
                 "BrowserHeight=hex:01,02,03,04,05"},
        ReadCase{"port_beyond_the_range", "HttpPort=dword:70000", "HttpPort", "8080",
                 "HttpPort=dword:70000 cannot be read; the default 8080 is used"},
        ReadCase{"filter_width_typed", "FilterWidth=1.5", "FilterWidth", "1.500000"},
        ReadCase{"filter_width_text", "FilterWidth=sz:2.25", "FilterWidth", "2.250000"},
        ReadCase{"filter_width_dword", "FilterWidth=dword:2", "FilterWidth", "2.000000"},
        ReadCase{"filter_width_binary", "FilterWidth=hex:00,00,00,00,00,00,04,40", "FilterWidth",
                 "2.500000"},
        ReadCase{"filter_width_short_binary", "FilterWidth=hex:00,01", "FilterWidth", "1.000000",
                 "FilterWidth=hex:00,01 cannot be read; the default 1 is used"},
        ReadCase{"filter_width_long_binary", "FilterWidth=hex:00,00,00,00,00,00,f0,3f,00",
                 "FilterWidth", "1.000000", "FilterWidth=hex:00,00,00,00,00,00,f0,3f,00"},
        ReadCase{"filter_width_not_hex", "FilterWidth=hex:zz", "FilterWidth", "1.000000",
                 "FilterWidth=hex:zz"},
        ReadCase{"filter_width_not_finite", "FilterWidth=1e999", "FilterWidth", "1.000000",
                 "FilterWidth=1e999"},
        ReadCase{"filter_width_words", "FilterWidth=sz:wide", "FilterWidth", "1.000000",
                 "FilterWidth=sz:wide"},
        ReadCase{"text_as_dword", "AutoName=dword:1", "AutoName", "md5",
                 "AutoName=dword:1 cannot be read; the default \"md5\" is used"},
        ReadCase{"text_unknown_kind", "AutoName=hex(7):41,00", "AutoName", "md5",
                 "AutoName=hex(7):41,00"},
        ReadCase{"bool_as_expandable_text", "SaveSourceImage=expand_sz:1", "SaveSourceImage", "1"},
        ReadCase{"bool_as_binary", "SaveSourceImage=hex:01", "SaveSourceImage", "0",
                 "SaveSourceImage=hex:01"},
        ReadCase{"wait_rounds_typed", "HttpWaitRounds=10", "HttpWaitRounds", "10"},
        ReadCase{"wait_rounds_zero", "HttpWaitRounds=dword:0", "HttpWaitRounds", "300"},
        ReadCase{"wait_rounds_as_binary", "HttpWaitRounds=hex:01", "HttpWaitRounds", "300",
                 "HttpWaitRounds=hex:01 cannot be read; the default 300 is used"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each getter and setter reaches its own key: values that differ from each
// other and from the defaults, read through the getters and written through
// the setters in the form each kind is stored in.
TEST_F(SettingsTest, EveryAccessorReachesItsOwnKey) {
  struct Accessor {
    const char* key;
    const char* stored;
    const char* read;                           // what the getter gives, as text
    std::function<std::string(Settings&)> get;  // the getter, its result as text
    std::function<void(Settings&)> set;         // sets that value; none for read-only keys
  };
  auto number = [](int value) { return std::to_string(value); };
  auto on = [](bool value) { return std::string(value ? "1" : "0"); };
  // The entries stand in the order of kSettings, which the checks below demand. A nullptr in the
  // last place marks a key whose setter is not exercised, and leaves an empty std::function that
  // tests as false.
  const std::vector<Accessor> accessors = {
      {"BrowserWidth", "dword:801", "801", [&](Settings& s) { return number(s.GetBrowserWidth()); },
       [](Settings& s) { s.SetBrowserWidth(801); }},
      {"BrowserHeight", "dword:602", "602",
       [&](Settings& s) { return number(s.GetBrowserHeight()); },
       [](Settings& s) { s.SetBrowserHeight(602); }},
      {"BrowserFullHeight", "sz:1", "1", [&](Settings& s) { return on(s.GetBrowserFullHeight()); },
       [](Settings& s) { s.SetBrowserFullHeight(true); }},
      {"ScrollPass", "dword:0", "0", [&](Settings& s) { return on(s.GetScrollPass()); },
       [](Settings& s) { s.SetScrollPass(false); }},
      {"BrowserImageType", "sz:png", "png", [](Settings& s) { return s.GetBrowserImageType(); },
       [](Settings& s) { s.SetBrowserImageType("png"); }},
      {"ThumbImageType", "sz:gif", "gif", [](Settings& s) { return s.GetThumbImageType(); },
       [](Settings& s) { s.SetThumbImageType("gif"); }},
      {"ThumbWidth", "dword:303", "303", [&](Settings& s) { return number(s.GetThumbWidth()); },
       [](Settings& s) { s.SetThumbWidth(303); }},
      {"ThumbHeight", "dword:204", "204", [&](Settings& s) { return number(s.GetThumbHeight()); },
       [](Settings& s) { s.SetThumbHeight(204); }},
      {"FilterName", "sz:Bell", "Bell", [](Settings& s) { return s.GetFilterName(); },
       [](Settings& s) { s.SetFilterName("Bell"); }},
      {"FilterWidth", "hex:00,00,00,00,00,00,04,40", "2.500000",
       [](Settings& s) { return std::to_string(s.GetFilterWidth()); },
       [](Settings& s) { s.SetFilterWidth(2.5); }},
      {"FilterNormalize", "dword:0", "0", [&](Settings& s) { return on(s.GetFilterNormalize()); },
       [](Settings& s) { s.SetFilterNormalize(false); }},
      {"SaveDirectory", "sz:/out/", "/out/", [](Settings& s) { return s.GetSaveDirectory(); },
       [](Settings& s) { s.SetSaveDirectory("/out/"); }},
      {"SaveSourceImage", "sz:1", "1", [&](Settings& s) { return on(s.GetSaveSourceImage()); },
       [](Settings& s) { s.SetSaveSourceImage(true); }},
      {"AutoName", "sz:numbers", "numbers", [](Settings& s) { return s.GetAutoName(); },
       [](Settings& s) { s.SetAutoName("numbers"); }},
      {"Language", "sz:en", "en", [](Settings& s) { return s.GetLanguage(); },
       [](Settings& s) { s.SetLanguage("en"); }},
      {"ShowScrollBars", "sz:1", "1", [&](Settings& s) { return on(s.GetShowScrollBars()); },
       [](Settings& s) { s.SetShowScrollBars(true); }},
      {"Loglevel", "dword:3", "3", [&](Settings& s) { return number(s.GetLoglevel()); }, nullptr},
      {"HttpPort", "dword:8181", "8181", [&](Settings& s) { return number(s.GetHttpPort()); },
       [](Settings& s) { s.SetHttpPort(8181); }},
      {"PageMemoryLimit", "dword:999", "999",
       [&](Settings& s) { return number(s.GetPageMemoryLimit()); }, nullptr},
      {"LoadTimeout", "dword:7", "7", [&](Settings& s) { return number(s.GetLoadTimeout()); },
       [](Settings& s) { s.SetLoadTimeout(7); }},
      {"HttpWaitRounds", "dword:11", "11",
       [&](Settings& s) { return number(s.GetHttpWaitRounds()); }, nullptr},
      {"QueueInterval", "dword:21", "21", [&](Settings& s) { return number(s.GetQueueInterval()); },
       [](Settings& s) { s.SetQueueInterval(21); }},
      {"ReadyInterval", "dword:22", "22", [&](Settings& s) { return number(s.GetReadyInterval()); },
       [](Settings& s) { s.SetReadyInterval(22); }},
      {"RequestPause", "dword:23", "23", [&](Settings& s) { return number(s.GetRequestPause()); },
       [](Settings& s) { s.SetRequestPause(23); }},
      {"AcceleratedCompositing", "dword:1", "1",
       [&](Settings& s) { return on(s.GetAcceleratedCompositing()); }, nullptr},
      {"ServiceViews", "dword:3", "3", [&](Settings& s) { return number(s.GetServiceViews()); },
       [](Settings& s) { s.SetServiceViews(3); }},
      {"BindAddress", "sz:127.0.0.1", "127.0.0.1", [](Settings& s) { return s.GetBindAddress(); },
       nullptr},
      {"ServiceToken", "sz:t0k", "t0k", [](Settings& s) { return s.GetServiceToken(); }, nullptr},
      {"BlockPrivateAddresses", "dword:1", "1",
       [&](Settings& s) { return on(s.GetBlockPrivateAddresses()); }, nullptr},
      {"ServiceSaveFiles", "dword:0", "0", [&](Settings& s) { return on(s.GetServiceSaveFiles()); },
       nullptr},
      {"CacheSeconds", "dword:31", "31", [&](Settings& s) { return number(s.GetCacheSeconds()); },
       nullptr},
      {"CacheMegabytes", "dword:32", "32",
       [&](Settings& s) { return number(s.GetCacheMegabytes()); }, nullptr},
      {"DrainSeconds", "dword:7", "7", [&](Settings& s) { return number(s.GetDrainSeconds()); },
       nullptr},
  };
  // Every setting of the table is here.
  ASSERT_EQ(accessors.size(), kSettings.size());
  // The equal sizes checked above make one index fit both lists. A setting added to kSettings has
  // to be added here at the same position, not just anywhere in the list.
  for (std::size_t i = 0; i < accessors.size(); ++i) {
    EXPECT_EQ(accessors[i].key, kSettings[i].key);
  }

  // All keys go into one file and one reader, so a getter that read a neighbour's key would return
  // the wrong value.
  std::string ini = "[Config]\n";
  for (const Accessor& a : accessors) ini += std::string(a.key) + "=" + a.stored + "\n";
  home.writeIni(ini);
  Settings reader;
  for (const Accessor& a : accessors) {
    EXPECT_EQ(a.get(reader), a.read) << a.key;
  }

  // The setters start from an empty file: the group header is created on the way, and the keys are
  // appended in the order of the calls.
  home.writeIni("");
  Settings writer;
  std::string written = "[Config]\n";
  for (const Accessor& a : accessors) {
    // Keys without a setter are left out of the expected text as well, so the comparison also
    // shows that no other setter wrote one of them.
    if (!a.set) continue;
    a.set(writer);
    written += std::string(a.key) + "=" + a.stored + "\n";
  }
  EXPECT_EQ(home.ini(), written);
}

// The user's decimal separator: a German user writes 1,5.
TEST_F(SettingsTest, FilterWidthTypedWithTheLocalesSeparatorReadsAsThatNumber) {
  // Copied into a string because a later setlocale call may overwrite the text that the returned
  // pointer leads to.
  const std::string old = std::setlocale(LC_NUMERIC, nullptr);
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no German locale here";
  // The comma makes FilterWidth 1.5, but ThumbWidth refuses the same digits: a fraction is not
  // rounded to an integer.
  home.writeIni("[Config]\nFilterWidth=1,5\nThumbWidth=sz:1,5\n");
  Settings options;
  EXPECT_EQ(options.GetFilterWidth(), 1.5);
  EXPECT_EQ(options.GetThumbWidth(), 320);  // no integer
  // The locale holds for the whole process, so it is put back for the tests that follow as well.
  // The checks above are EXPECT, so a failure there does not skip this line.
  std::setlocale(LC_NUMERIC, old.c_str());
  // In the C locale the comma is no separator.
  EXPECT_EQ(Settings().GetFilterWidth(), 1.0);
}

TEST_F(SettingsTest, DamagedLoglevelNeverStopsTheLogAndIsReportedOnce) {
  home.writeIni("[Config]\nLoglevel=dword:99999999999\n");
  Settings options;
  // Two instances on one store share the record of what has been reported: the read through
  // dialogs adds no second warning.
  Settings dialogs(options.store());  // the Options dialog's own, on the same store
  SettingsLog log(options);
  // Logging "two" asks for the level, which reads the damaged value, so the warning lands before
  // the line that caused it. The default 5 then lets levels 2 and 5 through and holds back 6.
  Log("two", 2);
  Log("six", 6);
  EXPECT_EQ(dialogs.GetLoglevel(), 5);
  Log("five", 5);
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{"Settings: [Config] Loglevel=dword:99999999999 cannot be "
                                      "read; the default 5 is used",
                                      "two", "five"}));
}

TEST_F(SettingsTest, SetterWritesAValueThatWasReadAsTheDefaultBecauseItWasDamaged) {
  home.writeIni("[Config]\nThumbWidth=hex:01,02\nFilterWidth=x\nShowScrollBars=sz:no\n");
  Settings options;
  EXPECT_EQ(options.GetThumbWidth(), 320);
  EXPECT_EQ(options.GetFilterWidth(), 1.0);
  EXPECT_FALSE(options.GetShowScrollBars());
  // These are the values the getters just returned, but the file does not hold them in readable
  // form, so the setters must not skip them as unchanged.
  options.SetThumbWidth(320);
  options.SetFilterWidth(1.0);
  options.SetShowScrollBars(false);
  EXPECT_EQ(home.ini(),
            "[Config]\nThumbWidth=dword:320\nFilterWidth=hex:00,00,00,00,00,00,f0,3f\n"
            "ShowScrollBars=sz:0\n");
  // Clean now: the same value again writes nothing.
  home.writeIni("[Config]\nThumbWidth=dword:320\n");
  EXPECT_EQ(options.GetThumbWidth(), 320);
  options.SetThumbWidth(320);
  EXPECT_EQ(home.ini(), "[Config]\nThumbWidth=dword:320\n");
}

TEST_F(SettingsTest, GroupHeaderWithoutItsBracketIsReportedOnceWithItsLine) {
  home.writeIni("# Vistrel\n[Config\nLoglevel=dword:7\nThumbWidth=dword:100\n");
  Settings options;
  SettingsLog log(options);
  EXPECT_EQ(options.GetThumbWidth(), 320);
  EXPECT_EQ(options.GetLoglevel(), 5);
  // Passes at the default level 5. The total of two lines shows that the report came once, though
  // both getters had already read the file.
  Log("level two", 2);
  ASSERT_EQ(log.lines().size(), 2u) << ::testing::PrintToString(log.lines());
  EXPECT_EQ(log.lines()[0], "Settings: line 2 of " + home.iniPath() +
                                ", \"[Config\", lacks the closing bracket of a group header; the "
                                "values after it are not read as that group");
  EXPECT_EQ(log.lines()[1], "level two");
  // A change elsewhere in the file brings no second report.
  home.writeIni("# Vistrel!\n[Config\nLoglevel=dword:7\nThumbWidth=dword:100\n");
  EXPECT_EQ(options.GetThumbWidth(), 320);
  EXPECT_EQ(log.Count("closing bracket"), 1) << ::testing::PrintToString(log.lines());
}

TEST_F(SettingsTest, ExpandableTextReadsAsStoredWithoutExpansion) {
  home.writeIni("[Config]\nSaveDirectory=expand_sz:$HOME/x\n");
  Settings options;
  EXPECT_EQ(options.GetSaveDirectory(), "$HOME/x");
}

TEST_F(SettingsTest, FileThatIsNotAKeyFileKeepsItsBytesWhenAValueIsWritten) {
  // The lengths are passed because the second piece starts with a zero byte, at which a plain C
  // string would end. The two bytes after it are not valid UTF-8 either.
  const std::string garbage = std::string("\x89PNG\r\n\x1a\n", 8) + "no group here\n" +
                              std::string("\0\xff\xfe", 3) + "\n[Config]\nLoglevel=dword:7\n";
  home.writeIni(garbage);
  Settings options;
  EXPECT_EQ(options.GetLoglevel(), 7);
  EXPECT_EQ(options.GetBrowserWidth(), 800);
  options.SetBrowserWidth(1024);
  const std::string after = home.ini();
  EXPECT_EQ(after.substr(0, garbage.size() - 1), garbage.substr(0, garbage.size() - 1));
  EXPECT_NE(after.find("BrowserWidth=dword:1024"), std::string::npos);
  EXPECT_EQ(Settings().GetBrowserWidth(), 1024);
}

TEST_F(SettingsTest, TwoInstancesSeeEachOthersWritesAtOnce) {
  Settings first;
  Settings second;
  first.SetThumbWidth(640);
  EXPECT_EQ(second.GetThumbWidth(), 640);
  second.SetFilterName("Lanczos3");
  EXPECT_EQ(first.GetFilterName(), "Lanczos3");
  first.WriteInteger("State", "AutoNumber", 9);
  EXPECT_EQ(second.ReadInteger("State", "AutoNumber", 1), 9);
}

TEST_F(SettingsTest, TwoProcessesWritingAtOnceLoseNoValue) {
  constexpr int kWrites = 150;
  // Parent and child both run the block below, each with its own key names. If a writer saved the
  // file from a copy read before the other's write, the other's key would vanish; all 300 must be
  // there at the end.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  const char* who = child == 0 ? "child" : "parent";
  {
    // Made after the fork, so each process has its own.
    Settings options;
    for (int i = 0; i < kWrites; ++i) {
      options.WriteInteger("State", std::string(who) + std::to_string(i), i);
    }
  }
  // _exit leaves without running destructors or exit handlers. Otherwise the child would go on
  // with the test, destroy its copy of home while the parent still works there, and run the tests
  // that follow.
  if (child == 0) _exit(0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  Settings options;
  for (int i = 0; i < kWrites; ++i) {
    // -1 is never written, as i starts at 0, so a lost key cannot pass for a stored one.
    EXPECT_EQ(options.ReadInteger("State", "child" + std::to_string(i), -1), i);
    EXPECT_EQ(options.ReadInteger("State", "parent" + std::to_string(i), -1), i);
  }
}

TEST_F(SettingsTest, WriteIntoAnUnwritableFolderRaisesAndKeepsTheFile) {
  if (geteuid() == 0) {
    // Root writes anywhere; a folder in place of the file makes the write fail instead.
    g_mkdir_with_parents(home.iniPath().c_str(), 0700);
  } else {
    home.writeIni("[Config]\nLoglevel=dword:7\n");
    // Mode 0500 lets the owner list and enter the folder but not create, rename or delete anything
    // in it.
    chmod(home.folder().c_str(), 0500);
  }
  Settings options;
  try {
    options.SetBrowserWidth(1000);
    FAIL() << "no error raised";
  } catch (const SettingsWriteError& e) {
    EXPECT_STREQ(e.what(), "Fehler beim Setzen der Daten für 'BrowserWidth'");
    EXPECT_EQ(e.problem(), SettingsWriteError::Problem::DataNotSet);
    EXPECT_EQ(e.section(), "Config");
    EXPECT_EQ(e.key(), "BrowserWidth");
  }
  // Gives back the right to write, without which the entries in the folder could not be removed.
  chmod(home.folder().c_str(), 0700);
}

TEST_F(SettingsTest, SectionThatCannotBeCreatedRaisesTheKeyError) {
  // A file where the folder should be: the key cannot be created.
  ::testing::internal::CaptureStderr();
  // With a plain file under this name, no folder of that name can be made, not even by root.
  vistrel::testing::WriteFile(home.path() + "/Quentara Ltd.", "not a folder");
  ::testing::internal::GetCapturedStderr();
  // Building the object does not raise in this state; the error comes with the write.
  Settings options;
  try {
    options.WriteString("State", "ActivePage", "BatchPage");
    FAIL() << "no error raised";
  } catch (const SettingsWriteError& e) {
    EXPECT_STREQ(e.what(),
                 "Erzeugung von Schlüssel Software\\Quentara Ltd.\\Vistrel\\State misslungen");
    EXPECT_EQ(e.problem(), SettingsWriteError::Problem::KeyNotCreated);
    EXPECT_EQ(e.sectionKeyPath(), "Software\\Quentara Ltd.\\Vistrel\\State");
    EXPECT_EQ(e.key(), "ActivePage");
  }
}

}  // namespace
}  // namespace vistrel

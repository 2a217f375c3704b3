/*
 * Checks the built-in German texts, the language modules read from files and the choice between
 * them. A Localization starts with the built-in set; a module that loads replaces that set as a
 * whole, and one that fails to load leaves the current set in place. The tests write small modules
 * into a temporary folder beside an executable path that need not exist, since module names are
 * derived from the path alone. ExpectedIds is the common yardstick for the built-in table and the
 * shipped English module.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/StringTable.h"
#include "support/TempDir.h"

namespace vistrel {
namespace {

using ::vistrel::testing::TempDir;
using ::vistrel::testing::WriteFile;

// Every id the program's string table must hold.
std::set<int> ExpectedIds() {
  std::set<int> ids;
  // Both ends of a range count, so this one adds seven ids. The tables are compared for equality,
  // so a text added to or removed from them needs the same change here.
  for (int id = 63800; id <= 63806; ++id) ids.insert(id);
  // The desktop: batch progress, the output folder, quitting, second
  // starts; the command line's --jobs.
  for (int id = 63700; id <= 63716; ++id) ids.insert(id);
  // The HTTP service's refusals on a network.
  for (int id = 63807; id <= 63808; ++id) ids.insert(id);
  // Errors of the layers below.
  for (int id = 64848; id <= 64861; ++id) ids.insert(id);
  // The HTTP service's log lines.
  for (int id = 64862; id <= 64866; ++id) ids.insert(id);
  // The command line's texts.
  for (int id = 64867; id <= 64879; ++id) ids.insert(id);
  // The ranges leave gaps on purpose of the comparison: an id from 64890 to 64895, or 64998, in a
  // table fails the test.
  for (int id = 64880; id <= 64889; ++id) ids.insert(id);
  for (int id = 64896; id <= 64997; ++id) ids.insert(id);
  ids.insert(64999);
  for (int id = 65000; id <= 65007; ++id) ids.insert(id);
  return ids;
}

std::size_t Placeholders(const std::string& text) {
  std::size_t count = 0;
  // The search resumes two characters on, behind the "%s" just found, so "%s%s" gives 2.
  for (std::size_t at = text.find("%s"); at != std::string::npos; at = text.find("%s", at + 2)) {
    ++count;
  }
  return count;
}

std::set<int> IdsOf(const ResourceSet& set) {
  std::set<int> ids;
  for (const auto& [id, text] : set.Strings()) ids.insert(id);
  return ids;
}

// GoogleTest builds a new fixture for each test, so a module loaded in one test does not reach the
// next.
class StringTableTest : public ::testing::Test {
 protected:
  Localization texts;
  TempDir dir;
};

TEST_F(StringTableTest, BuiltInTableHoldsExactlyTheProgramsIds) {
  EXPECT_EQ(IdsOf(ResourceSet::BuiltIn()), ExpectedIds());
  EXPECT_EQ(texts.Text(StringId::MenuFile), "&Datei");
  EXPECT_EQ(texts.Text(StringId::OptionsApply), "Ü&bernehmen");
  EXPECT_EQ(texts.Text(StringId::ConfirmOverwrite), "Einverstanden mit Überschreiben von %s");
  // An id that is not in the table gives an empty text, not an error.
  EXPECT_EQ(texts.resources().String(1), "");
}

TEST_F(StringTableTest, ModuleNameReplacesOrAddsTheExtension) {
  struct Case {
    const char* exe;
    const char* abbreviation;
    const char* expected;
  };
  // Only a dot in the file name starts an extension, and the last one counts: the dot in
  // "/opt/v.2" is left alone, and "vistrel.tar.bin" loses just ".bin".
  const Case cases[] = {
      {"/opt/vistrel/vistrel", "ENU", "/opt/vistrel/vistrel.ENU"},
      {"/opt/vistrel/vistrel.bin", "EN", "/opt/vistrel/vistrel.EN"},
      {"/opt/v.2/vistrel", "ENU", "/opt/v.2/vistrel.ENU"},
      {"/opt/x/vistrel.tar.bin", "DEU", "/opt/x/vistrel.tar.DEU"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LanguageModulePath(c.exe, c.abbreviation), c.expected) << c.exe;
  }
  EXPECT_EQ(AbbreviatedLanguageName(9), "ENU");
  EXPECT_EQ(AbbreviatedLanguageName(7), "DEU");
  EXPECT_EQ(AbbreviatedLanguageName(0), "");
}

TEST_F(StringTableTest, ThreeLetterModuleWinsOverTwoLetterOne) {
  const std::string exe = dir.file("vistrel");
  WriteFile(exe + ".ENU", "[Strings]\n65001=&File\n[TVistrelWnd]\nBatchLabel.Caption=List:\n");
  // 65001 is the id of MenuFile, so this single entry tells which of the two files was loaded.
  WriteFile(exe + ".EN", "[Strings]\n65001=two letters\n");
  EXPECT_EQ(texts.LoadLanguageModule(9, exe), exe + ".ENU");
  EXPECT_EQ(texts.Text(StringId::MenuFile), "&File");
  // An id the module lacks is empty, not German.
  EXPECT_EQ(texts.Text(StringId::MenuEdit), "");
  const FormTexts* form = texts.resources().Form("TVistrelWnd");
  ASSERT_NE(form, nullptr);
  // A section other than Strings becomes a form of that name, holding its keys and values. Form
  // returns null for a section the module lacks, hence the ASSERT before this dereference.
  EXPECT_EQ(*form, (FormTexts{{"BatchLabel.Caption", "List:"}}));
  EXPECT_EQ(texts.resources().Form("TAboutBox"), nullptr);
}

TEST_F(StringTableTest, TwoLetterModuleLoadsWhenTheThreeLetterOneIsMissing) {
  const std::string exe = dir.file("vistrel");
  WriteFile(exe + ".EN", "[Strings]\n65001=&File\n");
  EXPECT_EQ(texts.LoadLanguageModule(9, exe), exe + ".EN");
  EXPECT_EQ(texts.Text(StringId::MenuFile), "&File");
}

TEST_F(StringTableTest, InstalledProgramFindsItsModuleInTheDataFolder) {
  const struct {
    const char* exe;
    const char* expected;
  } cases[] = {
      {"/usr/bin/vistrel", "/usr/share/vistrel/vistrel.ENU"},
      {"/tmp/root/usr/local/bin/vistrel.bin", "/tmp/root/usr/local/share/vistrel/vistrel.ENU"},
  };
  // The "bin" folder gives way to "share/vistrel" beside it and whatever precedes it is kept, so a
  // program under "/tmp/root" finds its module under the same root.
  for (const auto& c : cases) EXPECT_EQ(InstalledLanguageModulePath(c.exe, "ENU"), c.expected);

  g_mkdir_with_parents(dir.file("usr/bin").c_str(), 0755);
  g_mkdir_with_parents(dir.file("usr/share/vistrel").c_str(), 0755);
  const std::string exe = dir.file("usr/bin/vistrel");
  const std::string installed = dir.file("usr/share/vistrel/vistrel.EN");
  WriteFile(installed, "[Strings]\n65001=installed\n");
  // Nothing lies beside the executable, and the data folder holds only the two-letter module, so
  // the search has to fall back in both respects.
  EXPECT_EQ(texts.LoadLanguageModule(9, exe), installed);
  EXPECT_EQ(texts.Text(StringId::MenuFile), "installed");
  // A module beside the executable, as the build leaves it, comes first.
  WriteFile(exe + ".EN", "[Strings]\n65001=beside\n");
  EXPECT_EQ(texts.LoadLanguageModule(9, exe), exe + ".EN");
  EXPECT_EQ(texts.Text(StringId::MenuFile), "beside");
}

TEST_F(StringTableTest, NoModuleKeepsTheCurrentSet) {
  const std::string exe = dir.file("vistrel");
  WriteFile(exe + ".ENU", "[Strings]\n65001=&File\n");
  EXPECT_EQ(texts.LoadLanguageModule(7, exe), std::nullopt);  // no German module
  EXPECT_EQ(texts.LoadLanguageModule(0, exe), std::nullopt);  // no abbreviation
  EXPECT_EQ(texts.Text(StringId::MenuFile), "&Datei");
  // English is loaded first so that the failure below can be seen to keep the current set; falling
  // back to the built-in one would give "&Datei".
  ASSERT_TRUE(texts.LoadLanguageModule(9, exe));
  // The file exists but cannot be parsed, which counts the same as a missing module.
  WriteFile(dir.file("other.DEU"), "not a key file\x01[");
  EXPECT_EQ(texts.LoadLanguageModule(7, dir.file("other")), std::nullopt);
  EXPECT_EQ(texts.Text(StringId::MenuFile), "&File");
}

TEST_F(StringTableTest, GermanTextsAreWrittenAsGermanIsWritten) {
  const std::pair<StringId, const char*> cases[] = {
      {StringId::CloseLog, "Logfenster schließen"},
      {StringId::ToolCloseLog, "Logfenster schließen"},
      {StringId::ToolToggleClipboardMonitor, "Zwischenablage-Monitor einschalten"},
      {StringId::ClipboardMonitorOff, "Zwischenablage-Monitor ausschalten"},
      {StringId::BrowserOptionsGroup, "Browser-Optionen"},
      {StringId::OptionsOk, "&OK"},
      {StringId::NotAFloat, "'%s' ist keine gültige Dezimalzahl"},
      {StringId::AlreadyRunning, "Vistrel läuft bereits"},
  };
  for (const auto& [id, text] : cases) EXPECT_EQ(texts.Text(id), text);
  // rfind with position 0 can match only at the very start, so this is a test for a prefix.
  EXPECT_EQ(texts.Text(StringId::ThumbnailSizeDescription).rfind("Legen Sie hier", 0), 0u);
  // The bind error says which setting to change.
  EXPECT_NE(texts.Text(StringId::HttpBindFailed).find("HttpPort"), std::string::npos);
}

TEST_F(StringTableTest, LocaleNamesGiveTheirLanguage) {
  const std::pair<const char*, int> cases[] = {
      {"en_GB.UTF-8", 9}, {"en", 9},           {"EN_us", 9},   {"de_DE@euro", 7},
      {"de", 7},          {"es_ES.UTF-8", 10}, {"zh_CN", 4},   {"fr_FR", 0},
      {"C", 0},           {"POSIX", 0},        {"C.UTF-8", 0}, {"", 0},
  };
  // The language is the part before "_", "." or "@", compared without regard to case, so "EN_us"
  // gives 9. A name without a known language gives 0.
  for (const auto& [name, id] : cases) EXPECT_EQ(LanguageIdOfLocale(name), id) << name;
  EXPECT_EQ(LocaleNameOfLanguage(9), "en");
  EXPECT_EQ(LocaleNameOfLanguage(7), "de");
  EXPECT_EQ(LocaleNameOfLanguage(0), "");
}

// The first set follows the first known system language; a stored language
// then switches, German to the built-in set.
TEST_F(StringTableTest, SystemLanguageChoosesTheFirstSetAndTheSettingSwitches) {
  const std::string exe = dir.file("vistrel");
  WriteFile(exe + ".ENU", "[Strings]\n65001=&File\n");
  struct Case {
    std::vector<std::string> system;
    int configured;  // 0: not stored
    const char* menu;
    int languageId;
  };
  const Case cases[] = {
      {{}, 0, "&Datei", 7},
      {{"C"}, 0, "&Datei", 7},
      {{"en_US.UTF-8", "en_US", "en", "C"}, 0, "&File", 9},
      {{"fr_FR", "en", "C"}, 0, "&File", 9},
      {{"de_DE.UTF-8", "en", "C"}, 0, "&Datei", 7},
      {{"es_ES"}, 0, "&Datei", 7},  // no Spanish module
      {{"en_GB"}, 7, "&Datei", 7},
      {{"de_AT"}, 9, "&File", 9},
      {{"en_GB"}, 10, "&File", 9},  // no Spanish module: the system's stays
  };
  for (const auto& c : cases) {
    // A new object for each case, because a set loaded for one case would otherwise be the
    // starting point of the next.
    Localization chosen;
    // The list is tried in order. With "fr_FR", "en", "C" the first gives no known language and
    // the second loads the English module; with "de_DE.UTF-8" in front, German is settled before
    // "en" is reached.
    chosen.ChooseSystemLanguage(c.system, exe);
    // Switching to 7 needs no module file, as German is built in. Switching to 10 finds no module,
    // so both the texts and languageId stay at English.
    if (c.configured != 0) chosen.SwitchLanguage(c.configured, exe);
    SCOPED_TRACE(c.system.empty() ? std::string("(none)") : c.system.front());
    EXPECT_EQ(chosen.Text(StringId::MenuFile), c.menu);
    EXPECT_EQ(chosen.languageId(), c.languageId);
  }
}

TEST_F(StringTableTest, ShippedEnglishModuleTranslatesEveryText) {
  auto english = ResourceSet::LoadFile(VISTREL_SOURCE_DIR "/data/vistrel.ENU");
  ASSERT_TRUE(english);
  const ResourceSet german = ResourceSet::BuiltIn();
  // Equal id sets let the loop over the German table cover each English text too. They also tell a
  // missing id from an empty text, which String alone does not.
  EXPECT_EQ(IdsOf(*english), ExpectedIds());
  for (const auto& [id, de] : german.Strings()) {
    const std::string en = english->String(id);
    SCOPED_TRACE(std::to_string(id) + ": " + de + " / " + en);
    EXPECT_EQ(en.empty(), de.empty());
    // Accelerators, hint halves, filter pairs and placeholders survive.
    EXPECT_EQ(en.find('&') != std::string::npos, de.find('&') != std::string::npos);
    EXPECT_EQ(en.find('|') != std::string::npos, de.find('|') != std::string::npos);
    // A translation may move its placeholders but must keep their number: "Einverstanden mit
    // Überschreiben von %s" needs exactly one in English as well.
    EXPECT_EQ(Placeholders(en), Placeholders(de));
  }
  EXPECT_EQ(english->String(65001), "&File");
  ASSERT_NE(english->Form("TVistrelWnd"), nullptr);
  ASSERT_NE(english->Form("TAboutBox"), nullptr);
  ASSERT_NE(english->Form("TForm1"), nullptr);
}

}  // namespace
}  // namespace vistrel

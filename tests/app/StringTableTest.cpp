#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/StringTable.h"
#include "support/TempDir.h"

namespace vistrel {
namespace {

using ::vistrel::testing::TempDir;
using ::vistrel::testing::WriteFile;

// Every id the program's string table must hold.
std::set<int> ExpectedIds() {
  std::set<int> ids;
  for (int id = 64880; id <= 64887; ++id) ids.insert(id);
  for (int id = 64896; id <= 64991; ++id) ids.insert(id);
  ids.insert(64999);
  for (int id = 65000; id <= 65007; ++id) ids.insert(id);
  return ids;
}

std::set<int> IdsOf(const ResourceSet& set) {
  std::set<int> ids;
  for (const auto& [id, text] : set.Strings()) ids.insert(id);
  return ids;
}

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
  EXPECT_EQ(texts.resources().String(1), "");
}

TEST_F(StringTableTest, ModuleNameReplacesOrAddsTheExtension) {
  struct Case {
    const char* exe;
    const char* abbreviation;
    const char* expected;
  };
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
  WriteFile(exe + ".EN", "[Strings]\n65001=two letters\n");
  EXPECT_EQ(texts.LoadLanguageModule(9, exe), exe + ".ENU");
  EXPECT_EQ(texts.Text(StringId::MenuFile), "&File");
  // An id the module lacks is empty, not German.
  EXPECT_EQ(texts.Text(StringId::MenuEdit), "");
  const FormTexts* form = texts.resources().Form("TVistrelWnd");
  ASSERT_NE(form, nullptr);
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
  for (const auto& c : cases) EXPECT_EQ(InstalledLanguageModulePath(c.exe, "ENU"), c.expected);

  g_mkdir_with_parents(dir.file("usr/bin").c_str(), 0755);
  g_mkdir_with_parents(dir.file("usr/share/vistrel").c_str(), 0755);
  const std::string exe = dir.file("usr/bin/vistrel");
  const std::string installed = dir.file("usr/share/vistrel/vistrel.EN");
  WriteFile(installed, "[Strings]\n65001=installed\n");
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
  ASSERT_TRUE(texts.LoadLanguageModule(9, exe));
  WriteFile(dir.file("other.DEU"), "not a key file\x01[");
  EXPECT_EQ(texts.LoadLanguageModule(7, dir.file("other")), std::nullopt);
  EXPECT_EQ(texts.Text(StringId::MenuFile), "&File");
}

TEST_F(StringTableTest, ShippedEnglishModuleTranslatesEveryText) {
  auto english = ResourceSet::LoadFile(VISTREL_SOURCE_DIR "/data/vistrel.ENU");
  ASSERT_TRUE(english);
  const ResourceSet german = ResourceSet::BuiltIn();
  EXPECT_EQ(IdsOf(*english), ExpectedIds());
  for (const auto& [id, de] : german.Strings()) {
    const std::string en = english->String(id);
    SCOPED_TRACE(std::to_string(id) + ": " + de + " / " + en);
    EXPECT_EQ(en.empty(), de.empty());
    // Accelerators, hint halves, filter pairs and placeholders survive.
    EXPECT_EQ(en.find('&') != std::string::npos, de.find('&') != std::string::npos);
    EXPECT_EQ(en.find('|') != std::string::npos, de.find('|') != std::string::npos);
    EXPECT_EQ(en.find("%s") != std::string::npos, de.find("%s") != std::string::npos);
  }
  EXPECT_EQ(english->String(65001), "&File");
  ASSERT_NE(english->Form("TVistrelWnd"), nullptr);
  ASSERT_NE(english->Form("TAboutBox"), nullptr);
  ASSERT_NE(english->Form("TForm1"), nullptr);
}

}  // namespace
}  // namespace vistrel

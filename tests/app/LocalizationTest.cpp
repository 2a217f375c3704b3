#include <gtest/gtest.h>

#include <string>

#include "app/Program.h"
#include "app/StringTable.h"
#include "intake/InstanceGuard.h"
#include "app/TAboutBox.h"
#include "app/TModule.h"
#include "app/TVistrelWnd.h"
#include "settings/TForm1.h"
#include "support/TempDir.h"

namespace vistrel {
namespace {

using ::vistrel::testing::ConfigHome;
using ::vistrel::testing::ReadFile;
using ::vistrel::testing::WriteFile;

// The shipped English module, copied beside the running test executable
// under the given abbreviation for as long as the object lives.
class ModuleBesideExecutable {
 public:
  explicit ModuleBesideExecutable(const std::string& abbreviation)
      : path_(LanguageModulePath(ExecutablePath(), abbreviation)) {
    WriteFile(path_, ReadFile(VISTREL_SOURCE_DIR "/data/vistrel.ENU"));
  }
  ~ModuleBesideExecutable() { std::remove(path_.c_str()); }
  ModuleBesideExecutable(const ModuleBesideExecutable&) = delete;
  ModuleBesideExecutable& operator=(const ModuleBesideExecutable&) = delete;

 private:
  std::string path_;
};

std::string Header(const char* name) {
  for (const auto& [bar, header] : VistrelWnd->TaskBarHeaders) {
    if (header->get_name() == name) return header->get_text();
  }
  return "(none)";
}

std::string MenuLabel(int index) {
  auto items = VistrelWnd->MainMenu1.get_children();
  return static_cast<Gtk::MenuItem*>(items.at(index))->get_label();
}

struct Texts {
  std::string runBar, settingsBar, navBack, optionsTitle, applyButton, aboutMore, logCaption;
};

Texts Collect() {
  Texts t;
  t.runBar = Header("RunBar");
  t.settingsBar = Header("SettingsBar");
  t.navBack = VistrelWnd->btnBack.get_tooltip_text();
  Form1->FormShow();
  t.optionsTitle = Form1->get_title();
  t.applyButton = Form1->btnApply.get_label();
  t.aboutMore = AboutBox->MoreInfo.get_text();
  Module->XPToggleLogr.Execute();
  t.logCaption = Module->XPToggleLogr.caption();
  return t;
}

// Menus and commands are localized before the switch, so they stay German.
void ExpectGermanMenusAndCommands() {
  EXPECT_EQ(Module->MenuFile.caption, "&Datei");
  EXPECT_EQ(MenuLabel(0), "_Datei");
  EXPECT_EQ(Module->FileNew.caption(), "Neu");
  EXPECT_EQ(Module->XPShowBatch.caption(), "Zum Batchmodus wechseln");
  EXPECT_EQ(Module->XPFileOpen.hint(), "Öffnen|Datei öffnen");
}

TEST(LocalizationTest, EnglishModuleUnderTheThreeLetterNameTranslatesTheWindows) {
  ConfigHome home;
  home.writeIni("[Config]\nLanguage=sz:en\n");
  ModuleBesideExecutable module("ENU");
  Program program;
  const Texts t = Collect();
  EXPECT_EQ(t.runBar, "Run");
  EXPECT_EQ(t.settingsBar, "Settings");
  EXPECT_EQ(t.navBack, "Back");
  EXPECT_EQ(t.optionsTitle, "Options");
  EXPECT_EQ(t.applyButton, "_Apply");
  EXPECT_EQ(Form1->GroupBoxService.get_label(), "HTTP service");
  EXPECT_EQ(t.aboutMore, "More information at ...");
  // Texts fetched later come from the module too.
  EXPECT_EQ(t.logCaption, "Close log window");
  ExpectGermanMenusAndCommands();
}

TEST(LocalizationTest, TwoLetterNameIsTriedSecond) {
  ConfigHome home;
  home.writeIni("[Config]\nLanguage=sz:en\n");
  ModuleBesideExecutable module("EN");
  Program program;
  EXPECT_EQ(Collect().runBar, "Run");
  ExpectGermanMenusAndCommands();
}

TEST(LocalizationTest, WithoutAModuleEverythingIsGerman) {
  for (const char* language : {"en", "de"}) {
    SCOPED_TRACE(language);
    ConfigHome home;
    home.writeIni(std::string("[Config]\nLanguage=sz:") + language + "\n");
    Program program;
    const Texts t = Collect();
    EXPECT_EQ(t.runBar, "Ausführen");
    EXPECT_EQ(t.settingsBar, "Einstellungen");
    EXPECT_EQ(t.navBack, "Zurück");
    EXPECT_EQ(t.optionsTitle, "Optionen");
    EXPECT_EQ(t.applyButton, "Ü_bernehmen");
    EXPECT_EQ(Form1->GroupBoxService.get_label(), "HTTP-Dienst");
    EXPECT_EQ(t.aboutMore, "Mehr Informationen unter ...");
    EXPECT_EQ(t.logCaption, "Logfenster schliessen");
    ExpectGermanMenusAndCommands();
  }
}

TEST(LocalizationTest, GermanSystemWithAModuleForEnglishStaysGermanUnderLanguageDe) {
  ConfigHome home;
  ModuleBesideExecutable module("ENU");
  Program program;
  EXPECT_EQ(Collect().runBar, "Ausführen");
}

}  // namespace
}  // namespace vistrel

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "app/Program.h"
#include "app/StringTable.h"
#include "app/TAboutBox.h"
#include "app/TForm1.h"
#include "app/TModule.h"
#include "app/TVistrelWnd.h"
#include "intake/InstanceGuard.h"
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
  std::string runBar, settingsBar, navBack, optionsTitle, applyButton, serviceFrame, aboutMore,
      logCaption;
  bool operator==(const Texts&) const = default;
};

void PrintTo(const Texts& t, std::ostream* os) {
  *os << "{" << t.runBar << ", " << t.settingsBar << ", " << t.navBack << ", " << t.optionsTitle
      << ", " << t.applyButton << ", " << t.serviceFrame << ", " << t.aboutMore << ", "
      << t.logCaption << "}";
}

// Texts fetched after the switch (the log caption) come from the module too.
const Texts kEnglish = {"Run",
                        "Settings",
                        "Back",
                        "Options",
                        "_Apply",
                        "HTTP service",
                        "More information at ...",
                        "Close log window"};
const Texts kGerman = {"Ausführen",
                       "Einstellungen",
                       "Zurück",
                       "Optionen",
                       "Ü_bernehmen",
                       "HTTP-Dienst",
                       "Mehr Informationen unter ...",
                       "Logfenster schliessen"};

Texts Collect() {
  Texts t;
  t.runBar = Header("RunBar");
  t.settingsBar = Header("SettingsBar");
  t.navBack = VistrelWnd->btnBack.get_tooltip_text();
  Form1->FormShow();
  t.optionsTitle = Form1->get_title();
  t.applyButton = Form1->btnApply.get_label();
  t.serviceFrame = Form1->GroupBoxService.get_label();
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
  EXPECT_EQ(Collect(), kEnglish);
  ExpectGermanMenusAndCommands();
}

TEST(LocalizationTest, TwoLetterNameIsTriedSecond) {
  ConfigHome home;
  home.writeIni("[Config]\nLanguage=sz:en\n");
  ModuleBesideExecutable module("EN");
  Program program;
  EXPECT_EQ(Collect(), kEnglish);
  ExpectGermanMenusAndCommands();
}

TEST(LocalizationTest, WithoutAModuleEverythingIsGerman) {
  for (const char* language : {"en", "de"}) {
    SCOPED_TRACE(language);
    ConfigHome home;
    home.writeIni(std::string("[Config]\nLanguage=sz:") + language + "\n");
    Program program;
    EXPECT_EQ(Collect(), kGerman);
    ExpectGermanMenusAndCommands();
  }
}

TEST(LocalizationTest, GermanSystemWithAModuleForEnglishStaysGermanUnderLanguageDe) {
  ConfigHome home;
  ModuleBesideExecutable module("ENU");
  Program program;
  EXPECT_EQ(Collect(), kGerman);
}

}  // namespace
}  // namespace vistrel

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "app/AboutDialog.h"
#include "app/CommandSet.h"
#include "app/MainWindow.h"
#include "app/OptionsDialog.h"
#include "app/Program.h"
#include "app/StringTable.h"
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

std::string Header(Program& program, const char* name) {
  for (const auto& [bar, header] : program.window().taskBarHeaders()) {
    if (header->get_name() == name) return header->get_text();
  }
  return "(none)";
}

std::string MenuLabel(Program& program, int index) {
  auto items = program.window().menuBar().get_children();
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

Texts Collect(Program& program) {
  Texts t;
  t.runBar = Header(program, "RunBar");
  t.settingsBar = Header(program, "SettingsBar");
  t.navBack = program.window().navigationButton(NavigationButton::Back).get_tooltip_text();
  program.optionsDialog().PrepareShowing();
  t.optionsTitle = program.optionsDialog().get_title();
  t.applyButton = program.optionsDialog().applyButton().get_label();
  t.serviceFrame = program.optionsDialog().serviceGroup().get_label();
  t.aboutMore = program.aboutDialog().moreInfo().get_text();
  program.commands().XPToggleLogr.Execute();
  t.logCaption = program.commands().XPToggleLogr.caption();
  return t;
}

// Menus and commands are localized before the switch, so they stay German.
void ExpectGermanMenusAndCommands(Program& program) {
  EXPECT_EQ(program.commands().MenuFile.caption, "&Datei");
  EXPECT_EQ(MenuLabel(program, 0), "_Datei");
  EXPECT_EQ(program.commands().FileNew.caption(), "Neu");
  EXPECT_EQ(program.commands().XPShowBatch.caption(), "Zum Batchmodus wechseln");
  EXPECT_EQ(program.commands().XPFileOpen.hint(), "Öffnen|Datei öffnen");
}

TEST(LocalizationTest, EnglishModuleUnderTheThreeLetterNameTranslatesTheWindows) {
  ConfigHome home;
  home.writeIni("[Config]\nLanguage=sz:en\n");
  ModuleBesideExecutable module("ENU");
  Program program;
  EXPECT_EQ(Collect(program), kEnglish);
  ExpectGermanMenusAndCommands(program);
}

TEST(LocalizationTest, TwoLetterNameIsTriedSecond) {
  ConfigHome home;
  home.writeIni("[Config]\nLanguage=sz:en\n");
  ModuleBesideExecutable module("EN");
  Program program;
  EXPECT_EQ(Collect(program), kEnglish);
  ExpectGermanMenusAndCommands(program);
}

TEST(LocalizationTest, WithoutAModuleEverythingIsGerman) {
  for (const char* language : {"en", "de"}) {
    SCOPED_TRACE(language);
    ConfigHome home;
    home.writeIni(std::string("[Config]\nLanguage=sz:") + language + "\n");
    Program program;
    EXPECT_EQ(Collect(program), kGerman);
    ExpectGermanMenusAndCommands(program);
  }
}

TEST(LocalizationTest, GermanSystemWithAModuleForEnglishStaysGermanUnderLanguageDe) {
  ConfigHome home;
  ModuleBesideExecutable module("ENU");
  Program program;
  EXPECT_EQ(Collect(program), kGerman);
}

}  // namespace
}  // namespace vistrel

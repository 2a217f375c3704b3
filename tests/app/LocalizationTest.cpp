#include <gtest/gtest.h>
#include <gtkmm.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "app/AboutDialog.h"
#include "app/BatchIntake.h"
#include "app/CommandSet.h"
#include "app/MainWindow.h"
#include "app/OptionsDialog.h"
#include "app/Program.h"
#include "app/StringTable.h"
#include "base/ErrorGuard.h"
#include "base/Log.h"
#include "intake/InstanceGuard.h"
#include "server/HttpService.h"
#include "snapshot/NoSaveDirectoryError.h"
#include "support/HttpClient.h"
#include "support/LoopbackPorts.h"
#include "support/MainLoop.h"
#include "support/RecordingReporter.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

namespace vistrel {
namespace {

using ::vistrel::testing::ConfigHome;
using ::vistrel::testing::ReadFile;
using ::vistrel::testing::WriteFile;

const std::string kShippedModule = VISTREL_SOURCE_DIR "/data/vistrel.ENU";

// The shipped English module, copied beside the running test executable
// under the given abbreviation for as long as the object lives.
class ModuleBesideExecutable {
 public:
  explicit ModuleBesideExecutable(const std::string& abbreviation,
                                  const std::string& text = ReadFile(kShippedModule))
      : path_(LanguageModulePath(ExecutablePath(), abbreviation)) {
    WriteFile(path_, text);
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

Gtk::ToolButton& ToolButtonOf(Program& program, const std::string& command) {
  for (Gtk::Widget* item : program.window().toolbar().get_children()) {
    if (item->get_name() == command) return *static_cast<Gtk::ToolButton*>(item);
  }
  throw std::runtime_error("no toolbar button " + command);
}

// One text of each kind of place a text can sit.
struct Texts {
  std::string runBar, navBack, menu, command, toolTip, optionsTitle, applyButton, serviceFrame,
      aboutMore, logCaption;
  bool operator==(const Texts&) const = default;
};

void PrintTo(const Texts& t, std::ostream* os) {
  *os << "{" << t.runBar << ", " << t.navBack << ", " << t.menu << ", " << t.command << ", "
      << t.toolTip << ", " << t.optionsTitle << ", " << t.applyButton << ", " << t.serviceFrame
      << ", " << t.aboutMore << ", " << t.logCaption << "}";
}

// Texts fetched after the start (the log caption) come from the module too.
const Texts kEnglish = {
    "Run",     "Back",   "_File",        "Switch to batch mode",    "Open",
    "Options", "_Apply", "HTTP service", "More information at ...", "Close log window"};
const Texts kGerman = {"Ausführen",
                       "Zurück",
                       "_Datei",
                       "Zum Batchmodus wechseln",
                       "Öffnen",
                       "Optionen",
                       "Ü_bernehmen",
                       "HTTP-Dienst",
                       "Mehr Informationen unter ...",
                       "Logfenster schließen"};

Texts Collect(Program& program) {
  Texts t;
  t.runBar = Header(program, "RunBar");
  t.navBack = program.window().navigationButton(NavigationButton::Back).get_tooltip_text();
  t.menu = MenuLabel(program, 0);
  t.command = program.commands().XPShowBatch.caption();
  // A toolbar item passes its tooltip on to the button inside it.
  t.toolTip = ToolButtonOf(program, "XPFileOpen").get_child()->get_tooltip_text();
  program.optionsDialog().PrepareShowing();
  t.optionsTitle = program.optionsDialog().get_title();
  t.applyButton = program.optionsDialog().applyButton().get_label();
  t.serviceFrame = program.optionsDialog().serviceGroup().get_label();
  t.aboutMore = program.aboutDialog().moreInfo().get_text();
  program.commands().XPToggleLogr.Execute();
  t.logCaption = program.commands().XPToggleLogr.caption();
  return t;
}

// Every text a person can see or hear below a widget: captions, labels,
// titles, tooltips and accessible names, with hidden widgets and menus
// included. Mnemonic marks are dropped; texts without two letters (numbers,
// "...") belong to no language and are left out, and so are the names the
// toolkit gives pictures after their icons.
void CollectTexts(GtkWidget* widget, std::set<std::string>& out) {
  auto add = [&out](const char* text) {
    if (!text) return;
    std::string plain;
    int letters = 0;
    for (const char* c = text; *c; ++c) {
      if (*c == '_' || *c == '&') continue;
      if (g_ascii_isalpha(*c) || (static_cast<unsigned char>(*c) & 0x80)) ++letters;
      plain += *c;
    }
    if (letters >= 2) out.insert(plain);
  };
  gchar* tooltip = gtk_widget_get_tooltip_text(widget);
  add(tooltip);
  g_free(tooltip);
  if (!GTK_IS_IMAGE(widget)) add(atk_object_get_name(gtk_widget_get_accessible(widget)));
  if (GTK_IS_LABEL(widget)) add(gtk_label_get_text(GTK_LABEL(widget)));
  if (GTK_IS_BUTTON(widget)) add(gtk_button_get_label(GTK_BUTTON(widget)));
  if (GTK_IS_TOOL_BUTTON(widget)) add(gtk_tool_button_get_label(GTK_TOOL_BUTTON(widget)));
  if (GTK_IS_WINDOW(widget)) add(gtk_window_get_title(GTK_WINDOW(widget)));
  if (GTK_IS_FRAME(widget)) add(gtk_frame_get_label(GTK_FRAME(widget)));
  if (GTK_IS_MENU_ITEM(widget)) {
    if (GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget))) {
      CollectTexts(submenu, out);
    }
  }
  if (GTK_IS_CONTAINER(widget)) {
    gtk_container_forall(
        GTK_CONTAINER(widget),
        [](GtkWidget* child, gpointer data) {
          CollectTexts(child, *static_cast<std::set<std::string>*>(data));
        },
        &out);
  }
}

std::set<std::string> TextsOfWindows(Program& program) {
  std::set<std::string> texts;
  program.optionsDialog().PrepareShowing();
  CollectTexts(GTK_WIDGET(program.window().gobj()), texts);
  CollectTexts(GTK_WIDGET(program.optionsDialog().gobj()), texts);
  return texts;
}

TEST(LocalizationTest, EnglishModuleUnderTheThreeLetterNameTranslatesEverything) {
  ConfigHome home;
  home.writeIni("[Config]\nLanguage=sz:en\n");
  ModuleBesideExecutable module("ENU");
  Program program;
  EXPECT_EQ(Collect(program), kEnglish);
  EXPECT_EQ(program.localization().languageId(), 9);
}

TEST(LocalizationTest, TwoLetterNameIsTriedSecond) {
  ConfigHome home;
  home.writeIni("[Config]\nLanguage=sz:en\n");
  ModuleBesideExecutable module("EN");
  Program program;
  EXPECT_EQ(Collect(program), kEnglish);
}

TEST(LocalizationTest, WithoutAModuleEverythingIsGerman) {
  for (const char* language : {"en", "de"}) {
    SCOPED_TRACE(language);
    ConfigHome home;
    home.writeIni(std::string("[Config]\nLanguage=sz:") + language + "\n");
    Program program(ProgramOptions{nullptr, 1, {"en_US.UTF-8", "en_US", "en", "C"}});
    EXPECT_EQ(Collect(program), kGerman);
  }
}

// Without a stored language the system's decides; a stored one wins.
TEST(LocalizationTest, SystemLanguageChoosesUnlessALanguageIsStored) {
  struct Case {
    const char* ini;
    std::vector<std::string> system;
    const Texts* expected;
  };
  const Case cases[] = {
      {"", {"en_GB.UTF-8", "en_GB", "en", "C"}, &kEnglish},
      {"", {"de_DE.UTF-8", "de", "C"}, &kGerman},
      {"", {"C"}, &kGerman},
      {"", {}, &kGerman},
      {"[Config]\nLanguage=sz:de\n", {"en_GB.UTF-8", "en"}, &kGerman},
      {"[Config]\nLanguage=sz:en\n", {"de_DE.UTF-8", "de"}, &kEnglish},
  };
  ModuleBesideExecutable module("ENU");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.ini) + (c.system.empty() ? "" : c.system.front()));
    ConfigHome home;
    home.writeIni(c.ini);
    Program program(ProgramOptions{nullptr, 1, c.system});
    EXPECT_EQ(Collect(program), *c.expected);
  }
}

// The batch list's name and the messages about its files follow the module.
TEST(LocalizationTest, EnglishBatchListIsUntitledAndItsFileErrorsAreEnglish) {
  ConfigHome home;
  home.writeIni("[Config]\nLanguage=sz:en\n");
  ModuleBesideExecutable module("ENU");
  auto reporter = std::make_shared<::vistrel::testing::RecordingReporter>();
  Program program(ProgramOptions{reporter});
  EXPECT_EQ(program.intake().fileName(), "Untitled");
  ::vistrel::testing::ScriptedDialogs::Script script{.files = {"/nicht/da.txt"}};
  program.intake().setDialogs(std::make_unique<::vistrel::testing::ScriptedDialogs>(script));
  program.commands().FileOpen.Execute();
  ASSERT_EQ(reporter->messages.size(), 1u);
  EXPECT_EQ(reporter->messages[0].rfind("Cannot read the file /nicht/da.txt: ", 0), 0u)
      << reporter->messages[0];
}

// Errors of the layers below that reach the user through a handler are
// reported in the program's language.
TEST(LocalizationTest, TypedErrorsFromBelowAreReportedInEnglish) {
  ConfigHome home;
  home.writeIni("[Config]\nLanguage=sz:en\n");
  ModuleBesideExecutable module("ENU");
  auto reporter = std::make_shared<::vistrel::testing::RecordingReporter>();
  Program program(ProgramOptions{reporter});
  Guard([] { throw NoSaveDirectoryError(); });
  EXPECT_EQ(reporter->messages, std::vector<std::string>{"No folder given for the snapshots"});
}

// The HTTP service logs in the program's language: a module of its own
// shows that the lines come from it.
TEST(LocalizationTest, TheHttpServiceLogsRefusalsInTheInterfacesLanguage) {
  ConfigHome home;
  home.writeIni("[Config]\nLanguage=sz:en\n" + ::vistrel::testing::FreeHttpPortLine());
  ModuleBesideExecutable module(
      "ENU", "[Strings]\n64866=Turned away %s (%s): %s\n64865=not that method\n");
  Program program;
  std::vector<std::string> log;
  program.logger().setView([&log](const std::string& line) { log.push_back(line); });
  // The program starts its service a second after its own start.
  ASSERT_TRUE(::vistrel::testing::RunUntil([&] { return program.httpService().active(); }, 20000));
  auto answer = ::vistrel::testing::SendAsync(program.httpService().port(),
                                              "DELETE /?url=a.example HTTP/1.1\r\nHost: x\r\n\r\n");
  const std::string line = "Turned away 127.0.0.1 (DELETE): not that method";
  EXPECT_TRUE(::vistrel::testing::RunUntil(
      [&] { return std::find(log.begin(), log.end(), line) != log.end(); }, 15000));
  ::vistrel::testing::RunUntil([&] { return ::vistrel::testing::Ready(answer); }, 15000);
}

// With the English module no German text is left in the main window or the
// Options dialog: every text of the German windows is either gone or one
// that the module itself uses (such as "Browser" or "Snapshot").
TEST(LocalizationTest, EnglishLeavesNoGermanTextInTheWindows) {
  ModuleBesideExecutable module("ENU");
  std::set<std::string> german;
  {
    ConfigHome home;
    Program program;
    german = TextsOfWindows(program);
  }
  ASSERT_GT(german.size(), 60u);
  ConfigHome home;
  home.writeIni("[Config]\nLanguage=sz:en\n");
  Program program;
  const std::set<std::string> english = TextsOfWindows(program);

  std::set<std::string> moduleTexts;
  const auto set = ResourceSet::LoadFile(kShippedModule);
  ASSERT_TRUE(set);
  std::set<std::string> sameInBoth;
  for (const auto& [id, text] : set->Strings()) sameInBoth.insert(text);
  for (const char* group : {"TVistrelWnd", "TForm1", "TAboutBox"}) {
    for (const auto& [target, text] : *set->Form(group)) sameInBoth.insert(text);
  }
  std::vector<std::string> left;
  for (const std::string& text : english) {
    const bool germanOnly = german.count(text) && !sameInBoth.count(text);
    const bool umlaut = text.find_first_of("\xc3") != std::string::npos;
    if (germanOnly || umlaut) left.push_back(text);
  }
  // The batch list is known by its label ("Batch:") without the colon.
  std::erase(left, "Batch");
  EXPECT_EQ(left, std::vector<std::string>{});
  EXPECT_GT(english.size(), 60u);
}

// The dialog fits a 1366x768 laptop screen with room to spare, in either
// language, every tab counted (the tallest decides).
TEST(LocalizationTest, TheOptionsDialogIsAtMost700PixelsTallInBothLanguages) {
  for (const bool english : {false, true}) {
    SCOPED_TRACE(english ? "English" : "German");
    ConfigHome home;
    home.writeIni(english ? "[Config]\nLanguage=sz:en\n" : "[Config]\nLanguage=sz:de\n");
    std::optional<ModuleBesideExecutable> module;
    if (english) module.emplace("ENU");
    Program program;
    OptionsDialog& dialog = program.optionsDialog();
    dialog.show();
    ASSERT_TRUE(::vistrel::testing::RunUntil([&] { return dialog.get_mapped(); }));
    ::vistrel::testing::RunFor(200);
    int minimum = 0;
    int natural = 0;
    dialog.get_preferred_height(minimum, natural);
    EXPECT_LE(dialog.get_allocated_height(), 700);
    EXPECT_LE(natural, 700);
    dialog.hide();
  }
}

}  // namespace
}  // namespace vistrel

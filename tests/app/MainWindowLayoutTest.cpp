// How the windows look at their default sizes: hints in the status bar,
// panels that keep their widths, the progress bar, task-pane toggles, room
// for the task pane and the page beside the log, aligned Options columns,
// tooltips that make way for dialogs.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/CommandSet.h"
#include "app/DialogLooks.h"
#include "app/MainWindow.h"
#include "app/OptionsDialog.h"
#include "app/Program.h"
#include "browser/BrowserEngine.h"
#include "support/MainLoop.h"
#include "support/TempDir.h"

namespace vistrel {
namespace {

using ::vistrel::testing::ConfigHome;
using ::vistrel::testing::RunFor;
using ::vistrel::testing::RunUntil;

// Lays the window out and waits until the toolkit has nothing left to do.
void Settle(Gtk::Window& window) {
  // A failed assertion ends only this helper; the calling test carries on.
  ASSERT_TRUE(RunUntil([&] { return window.get_mapped(); }));
  // Asks for a fresh layout even if no size has changed; the loop must then run for it to take
  // effect.
  window.queue_resize();
  RunFor(100);
  // The result is not checked: a loop that is still busy at the time limit does not fail the test.
  RunUntil([] { return !g_main_context_pending(nullptr); }, 2000);
}

// Left edge of the widget in the window's coordinates, found by translating its own origin (0, 0).
// GTK stores nothing when the translation fails, for instance before the widgets are realized, and
// the result is then 0; so settle the window first.
int LeftIn(const Gtk::Widget& widget, Gtk::Widget& window) {
  int x = 0;
  int y = 0;
  const_cast<Gtk::Widget&>(widget).translate_coordinates(window, 0, 0, x, y);
  return x;
}

// Returns the button inside the toolbar item, because that is the widget the pointer enters. An
// unknown command name throws, which fails the test with that name in the message.
Gtk::Widget& ToolbarButton(Program& program, const std::string& command) {
  for (Gtk::Widget* item : program.window().toolbar().get_children()) {
    if (item->get_name() == command) return *static_cast<Gtk::ToolButton*>(item)->get_child();
  }
  throw std::runtime_error("no toolbar button " + command);
}

// Gives each test a program with its window shown and laid out, so that sizes and positions can be
// read at once. The settings home is declared before the program: it must exist when the program
// is constructed and go away after it.
class MainWindowLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program_.window().show();
    Settle(program_.window());
  }

  MainWindow& window() { return program_.window(); }

  ConfigHome home_;
  Program program_;
};

// The pointer enters the button inside a toolbar item, not the item.
TEST_F(MainWindowLayoutTest, ToolbarHintsReachStatusPanelZeroWhosePanelsKeepTheirWidths) {
  const std::pair<const char*, const char*> cases[] = {
      {"XPFileNew", "Neue Datei erstellen"},
      {"XPEditCopy", "Markiertes Objekt in die Zwischenablage kopieren"},
      {"XPShowBrowser", "Zur Browseranzeige wechseln"},
  };
  // Measured before any hint or long text is set, as the reference for the last check.
  const int progressLeft = LeftIn(window().statusPanel(StatusPanel::Progress), window());
  for (const auto& [command, hint] : cases) {
    SCOPED_TRACE(command);
    // Cleared each round, so a hint left from the previous button cannot satisfy the check.
    window().SetStatusText(StatusPanel::Text, "");
    GdkEvent* enter = gdk_event_new(GDK_ENTER_NOTIFY);
    Gtk::Widget& button = ToolbarButton(program_, command);
    // gdk_event_free releases the event's window, so the event needs a reference of its own;
    // without it the button's window would lose one it still relies on.
    enter->crossing.window = GDK_WINDOW(g_object_ref(button.get_window()->gobj()));
    gtk_widget_event(button.gobj(), enter);
    gdk_event_free(enter);
    EXPECT_EQ(window().statusText(StatusPanel::Text), hint);
  }
  // 400 characters need far more than 250 pixels; a panel that grew with its text would push the
  // progress panel to the right.
  window().SetStatusText(StatusPanel::Text, std::string(400, 'x'));
  Settle(window());
  EXPECT_EQ(window().statusPanel(StatusPanel::Text).get_allocated_width(), 250);
  EXPECT_EQ(window().statusPanel(StatusPanel::Progress).get_allocated_width(), 100);
  EXPECT_EQ(window().statusPanel(StatusPanel::Extra).get_allocated_width(), 50);
  EXPECT_EQ(LeftIn(window().statusPanel(StatusPanel::Progress), window()), progressLeft);
}

TEST_F(MainWindowLayoutTest, TheProgressBarShowsOnlyWhileAPageLoads) {
  // The start page must have finished loading, or its own progress signals could change the bar
  // between the steps below.
  ASSERT_TRUE(RunUntil([&] { return program_.browser().readyState() == ReadyState::Complete; }));
  EXPECT_FALSE(window().progressBar().get_visible()) << "after the blank page of the start";
  // The order matters: 10 and 80 of 100 show the bar, -1 hides it, and the following 0 must not
  // bring it back.
  const std::pair<int, bool> steps[] = {{10, true}, {80, true}, {-1, false}, {0, false}};
  for (const auto& [progress, shown] : steps) {
    program_.browser().progressChange.emit(progress, 100);
    EXPECT_EQ(window().progressBar().get_visible(), shown) << progress;
  }
}

TEST_F(MainWindowLayoutTest, TaskPaneItemsOfCheckedCommandsArePressedWhileChecked) {
  // Searches the whole task pane by widget name. The result is null when there is no match, more
  // than one match, or a match that is not a toggle button.
  auto item = [&](const char* name) -> Gtk::ToggleButton* {
    std::vector<Gtk::Widget*> found;
    // A std::function, because the lambda has to call itself for the children of each container.
    std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& w) {
      if (w.get_name() == name) found.push_back(&w);
      if (auto* c = dynamic_cast<Gtk::Container*>(&w)) {
        for (Gtk::Widget* child : c->get_children()) walk(*child);
      }
    };
    walk(const_cast<Gtk::Widget&>(window().taskPane()));
    return found.size() == 1 ? dynamic_cast<Gtk::ToggleButton*>(found.front()) : nullptr;
  };
  Gtk::ToggleButton* browser = item("XPShowBrowser");
  Gtk::ToggleButton* batch = item("XPShowBatch");
  Gtk::ToggleButton* log = item("XPToggleLogr");
  Gtk::ToggleButton* clipboard = item("XPToggleClipboardMonitor");
  ASSERT_TRUE(browser && batch && log && clipboard);
  EXPECT_EQ(item("XPShowOptions"), nullptr) << "a plain command's item is a plain button";
  EXPECT_TRUE(browser->get_active());
  EXPECT_FALSE(batch->get_active());
  batch->clicked();
  EXPECT_TRUE(batch->get_active());
  EXPECT_FALSE(browser->get_active());
  // Clicking the view shown keeps it shown, and its item pressed.
  batch->clicked();
  EXPECT_TRUE(batch->get_active());
  EXPECT_EQ(window().activePageName(), "BatchPage");
  log->clicked();
  EXPECT_TRUE(log->get_active());
  EXPECT_TRUE(window().logPanel().get_visible());
  // The caption follows the checked state too: once the log is open, the item offers to close it.
  EXPECT_EQ(log->get_label(), "Logfenster schließen");
  log->clicked();
  EXPECT_FALSE(log->get_active());
}

// At the default size the open log panel leaves the task pane whole and the
// page a good part of the window, in both views.
// Stop and the output folder are on the toolbar and in the Extra menu; Stop
// only while a batch runs.
TEST_F(MainWindowLayoutTest, StopAndTheOutputFolderAreOnTheToolbarAndInTheExtraMenu) {
  EXPECT_FALSE(ToolbarButton(program_, "XPStopBatch").is_sensitive());
  EXPECT_TRUE(ToolbarButton(program_, "XPOpenOutputFolder").is_sensitive());
  auto* extra = static_cast<Gtk::MenuItem*>(window().menuBar().get_children().at(2));
  std::vector<std::string> names;
  for (Gtk::Widget* item : extra->get_submenu()->get_children()) names.push_back(item->get_name());
  EXPECT_NE(std::find(names.begin(), names.end(), "XPStopBatch"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "XPOpenOutputFolder"), names.end());
  EXPECT_EQ(program_.commands().XPStopBatch.shortcut(), "Escape");
}

// At the default size the open log panel leaves the task pane whole and the
// page a good part of the window, in both views.
TEST_F(MainWindowLayoutTest, DefaultSizeHasRoomForTheLogPanelTheTaskPaneAndThePage) {
  // Toggled once before the loop, so the log stays open while both views are measured.
  program_.commands().XPToggleLogr.Execute();
  for (Command* view : {&program_.commands().XPShowBatch, &program_.commands().XPShowBrowser}) {
    SCOPED_TRACE(view->name());
    view->Execute();
    Settle(window());
    // The allocated height leaves out the margins, so they are added to get the room the pane
    // really takes. If the sum fits the scroller, the pane is visible without scrolling.
    const int paneNeeds = window().taskPane().get_allocated_height() +
                          window().taskPane().get_margin_top() +
                          window().taskPane().get_margin_bottom();
    EXPECT_LE(paneNeeds, window().taskScroller().get_allocated_height());
    EXPECT_GE(window().pages().get_allocated_height(), 280);
    EXPECT_GE(window().logPanel().get_allocated_height(), 299);
  }
}

// Tooltips are windows of their own; one left on screen would cover the dialog.
TEST_F(MainWindowLayoutTest, ATooltipMakesWayForTheOptionsDialog) {
  // A popup with the tooltip type hint stands in for a real tooltip, which would need a resting
  // pointer and a delay.
  Gtk::Window tooltip(Gtk::WINDOW_POPUP);
  tooltip.set_type_hint(Gdk::WINDOW_TYPE_HINT_TOOLTIP);
  tooltip.show();
  // Recorded at the moment the dialog is mapped; checking after Execute would not tell whether the
  // tooltip was gone in time.
  bool hiddenWhenShown = false;
  auto shown = program_.optionsDialog().signal_map().connect(
      [&] { hiddenWhenShown = !tooltip.get_visible(); });
  // Armed before Execute, because Execute may not return until the dialog is closed; the click on
  // Cancel then ends it.
  Glib::signal_timeout().connect_once([&] { program_.optionsDialog().cancelButton().clicked(); },
                                      300);
  program_.commands().XPShowOptions.Execute();
  // The handler refers to locals of this test, but the dialog belongs to the fixture's program and
  // outlives them.
  shown.disconnect();
  EXPECT_TRUE(hiddenWhenShown);
}

TEST(DialogLooksTest, AFileChooserOpensAtAModestSize) {
  Gtk::FileChooserDialog dialog("Ordner", Gtk::FILE_CHOOSER_ACTION_SELECT_FOLDER);
  // Applied before show, so the size is in place when the window first opens.
  FitFileChooser(dialog);
  dialog.show();
  ASSERT_TRUE(RunUntil([&] { return dialog.get_mapped(); }));
  RunFor(200);
  int width = 0;
  int height = 0;
  dialog.get_size(width, height);
  EXPECT_EQ(width, 760);
  EXPECT_EQ(height, 520);
}

// Every tab's controls stand in one column, whatever group they are in.
TEST(OptionsDialogLayoutTest, ControlsOfEveryGroupAndTabStandInOneColumn) {
  ConfigHome home;
  Localization texts;
  OptionsDialog dialog{texts};
  dialog.PrepareShowing();
  dialog.show();
  ASSERT_TRUE(RunUntil([&] { return dialog.get_mapped(); }));
  const std::vector<std::pair<int, std::vector<Gtk::Widget*>>> tabs = {
      {0, {&dialog.browserWidth(), &dialog.browserHeight(), &dialog.browserImageType()}},
      {1,
       {&dialog.thumbWidth(), &dialog.thumbImageType(), &dialog.autoName(),
        &dialog.saveDirectory()}},
      {2, {&dialog.filterName(), &dialog.filterWidth(), &dialog.language()}},
  };
  std::vector<int> lefts;
  for (const auto& [page, controls] : tabs) {
    dialog.tabs().set_current_page(page);
    Settle(dialog);
    for (Gtk::Widget* control : controls) lefts.push_back(LeftIn(*control, dialog));
  }
  EXPECT_EQ(std::vector<int>(lefts.size(), lefts.front()), lefts);
  // The advanced tab's second column has a control column of its own, right
  // of the first one's.
  std::vector<int> right;
  for (Gtk::Widget* control :
       std::initializer_list<Gtk::Widget*>{&dialog.httpPort(), &dialog.loadTimeout(),
                                           &dialog.queueInterval(), &dialog.readyInterval()}) {
    right.push_back(LeftIn(*control, dialog));
  }
  EXPECT_EQ(std::vector<int>(right.size(), right.front()), right);
  EXPECT_GT(right.front(), lefts.front());
  dialog.hide();
}

}  // namespace
}  // namespace vistrel

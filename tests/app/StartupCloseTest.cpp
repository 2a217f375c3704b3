/*
 * Drives the program from start to close and compares widgets, command states and the settings
 * text on disk. Each test begins with a ConfigHome and, where stored settings matter, fills it
 * before Program is constructed, since the values are expected to be in force from the start.
 * RunUntil waits for whatever depends on the event queue or on timers, and its result tells
 * whether the condition came true. Most tests build Program in this process, while the last one
 * runs the built executable as a child and ends it with a signal.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "app/CommandSet.h"
#include "app/MainWindow.h"
#include "app/Program.h"
#include "base/Timer.h"
#include "browser/BrowserEngine.h"
#include "browser/CaptureQueue.h"
#include "server/HttpService.h"
#include "snapshot/CaptureService.h"
#include "support/MainLoop.h"
#include "support/TempDir.h"
// Xlib's macros would break the headers above, so it comes last.
#include "support/X11Windows.h"

namespace vistrel {
namespace {

using ::vistrel::testing::ConfigHome;
using ::vistrel::testing::RunUntil;
namespace x11 = ::vistrel::testing::x11;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Closes the main window as the window manager's close button does; the
// close request arrives through the event queue.
void CloseMainWindow(Program& program) {
  program.window().close();
  // A failed ASSERT_TRUE returns from this helper only, so the calling test carries on with its
  // next line.
  ASSERT_TRUE(RunUntil([&] { return !program.window().get_visible(); }));
}

TEST(StartupCloseTest, FirstStartShowsTheDefaultWindowAndCloseWritesTheState) {
  ConfigHome home;
  {
    // The inner block destroys Program before the settings are read, while home, declared outside,
    // outlives it.
    Program program;
    program.window().show();
    ASSERT_TRUE(RunUntil([&] { return program.browser().readyState() == ReadyState::Complete; }));
    int width = 0;
    int height = 0;
    program.window().get_size(width, height);
    EXPECT_EQ(width, MainWindow::kDefaultWidth);
    EXPECT_EQ(height, MainWindow::kDefaultHeight);
    EXPECT_EQ(program.window().activePageName(), "BrowserPage");
    EXPECT_TRUE(program.window().addressRow().get_visible());
    EXPECT_FALSE(program.window().logPanel().get_visible());
    EXPECT_EQ(program.browser().LocationURL(), "about:blank");
    // A caption names what the next click would do, not the present state: the monitor is on, so
    // it offers "ausschalten", and the hidden log offers "anzeigen".
    EXPECT_TRUE(program.commands().XPToggleClipboardMonitor.checked());
    EXPECT_EQ(program.commands().XPToggleClipboardMonitor.caption(),
              "Zwischenablage-Monitor ausschalten");
    EXPECT_EQ(program.commands().XPToggleLogr.caption(), "Logfenster anzeigen");
    EXPECT_EQ(program.window().statusText(StatusPanel::Text), "Status:");
    CloseMainWindow(program);
  }
  const std::string ini = home.ini();
  EXPECT_TRUE(Contains(ini, "[State]")) << ini;
  // Numbers are stored in decimal after "dword:", texts and switches after "sz:", with 1 for on
  // and 0 for off.
  EXPECT_TRUE(Contains(ini, "width=dword:" + std::to_string(MainWindow::kDefaultWidth))) << ini;
  EXPECT_TRUE(Contains(ini, "height=dword:" + std::to_string(MainWindow::kDefaultHeight))) << ini;
  EXPECT_TRUE(Contains(ini, "ActivePage=sz:BrowserPage")) << ini;
  EXPECT_TRUE(Contains(ini, "ClipboardMonitor=sz:1")) << ini;
  EXPECT_TRUE(Contains(ini, "LogWindowVisible=sz:0")) << ini;
  // The window manager may place the window anywhere, so only the presence of the position keys is
  // checked.
  EXPECT_TRUE(Contains(ini, "left=dword:")) << ini;
  EXPECT_TRUE(Contains(ini, "top=dword:")) << ini;
}

TEST(StartupCloseTest, StoredStateIsRestoredThroughTheCommands) {
  ConfigHome home;
  // Page, log and monitor are each stored as the opposite of the first start's defaults, so a
  // value that is ignored shows up below.
  home.writeIni(
      "[State]\nActivePage=sz:BatchPage\nLogWindowVisible=sz:1\nClipboardMonitor=sz:0\n"
      "width=dword:900\nheight=dword:700\n");
  Program program;
  program.window().show();
  RunUntil([&] { return program.window().get_mapped(); });
  EXPECT_EQ(program.window().activePageName(), "BatchPage");
  EXPECT_FALSE(program.window().addressRow().get_visible());
  EXPECT_TRUE(program.commands().XPShowBatch.checked());
  EXPECT_FALSE(program.commands().XPShowBrowser.checked());
  EXPECT_TRUE(program.window().logPanel().get_visible());
  EXPECT_TRUE(program.commands().XPToggleLogr.checked());
  EXPECT_EQ(program.commands().XPToggleLogr.caption(), "Logfenster schließen");
  EXPECT_FALSE(program.commands().XPToggleClipboardMonitor.checked());
  EXPECT_EQ(program.commands().XPToggleClipboardMonitor.caption(),
            "Zwischenablage-Monitor einschalten");
  int width = 0;
  int height = 0;
  program.window().get_size(width, height);
  EXPECT_EQ(width, 900);
  EXPECT_EQ(height, 700);

  // The log panel's close button switches the log off like the command.
  program.window().logCloseButton().clicked();
  EXPECT_FALSE(program.window().logPanel().get_visible());
  EXPECT_EQ(program.commands().XPToggleLogr.caption(), "Logfenster anzeigen");
  CloseMainWindow(program);
  // Program is still alive here, so the state has to be on disk once the window is hidden, not
  // only after destruction.
  EXPECT_TRUE(Contains(home.ini(), "LogWindowVisible=sz:0"));
  EXPECT_TRUE(Contains(home.ini(), "ActivePage=sz:BatchPage"));
}

TEST(StartupCloseTest, UnknownActivePageRunsNoViewCommand) {
  ConfigHome home;
  home.writeIni("[State]\nActivePage=sz:\n");
  Program program;
  // BrowserPage is active although neither view command is checked: the page comes from the window
  // itself, not from a command that ran.
  EXPECT_EQ(program.window().activePageName(), "BrowserPage");
  EXPECT_FALSE(program.commands().XPShowBrowser.checked());
  EXPECT_FALSE(program.commands().XPShowBatch.checked());
  // All four items of the bar "Ausführen" stay shown.
  for (const auto& item : program.window().runBarItems()) EXPECT_TRUE(item.button->get_visible());
}

TEST(StartupCloseTest, ViewSwitchShowsTheItemsOfEachView) {
  ConfigHome home;
  Program program;
  program.commands().XPShowBatch.Execute();
  // get_visible reports the widget's own flag, not whether it is on screen, so these checks work
  // although the window is never shown.
  for (const auto& item : program.window().runBarItems()) {
    EXPECT_TRUE(item.button->get_visible()) << item.command->name();
  }
  EXPECT_FALSE(program.window().addressRow().get_visible());
  // Switching back from the batch view makes the browser command both restore the address row and
  // hide buttons that were visible.
  program.commands().XPShowBrowser.Execute();
  EXPECT_TRUE(program.window().addressRow().get_visible());
  for (const auto& item : program.window().runBarItems()) {
    // Commands are compared by address. The button of XPCreateSnapshot must be visible, and a
    // button of any other command must be hidden.
    EXPECT_EQ(item.button->get_visible(), item.command == &program.commands().XPCreateSnapshot)
        << item.command->name();
  }
}

TEST(StartupCloseTest, StartupTimerStartsTheServicesOnceAfterOneSecond) {
  ConfigHome home;
  Program program;
  int started = 0;
  std::vector<bool> monitor;
  // Both hooks are replaced before RunUntil first turns the main loop, so the startup timer's
  // calls land in these lambdas.
  program.commands().startHttpService = [&] { ++started; };
  program.commands().switchClipboardMonitor = [&](bool on) { monitor.push_back(on); };
  const gint64 begin = g_get_monotonic_time();
  ASSERT_TRUE(RunUntil([&] { return started > 0; }, 20000));
  // The clock gives microseconds, so the bound is 0.9 seconds. It is below the full second because
  // begin is read after Program was constructed, when the timer may already have been running.
  EXPECT_GE(g_get_monotonic_time() - begin, 900 * 1000);
  // Another second, told by a timer of that interval, brings no second start.
  int witnessed = 0;
  Timer witness(1000, true);
  witness.setOnTimer([&] { ++witnessed; });
  ASSERT_TRUE(RunUntil([&] { return witnessed > 0; }, 20000));
  EXPECT_EQ(started, 1);
  // Exactly one call, with true: the monitor is switched on once, as its default asks.
  EXPECT_EQ(monitor, std::vector<bool>{true});
  EXPECT_FALSE(program.commands().startupTimer().enabled());
}

// Without pacing settings the timers keep the designed intervals: the queue
// timer's first tick, which finds the queue empty and switches the timer off,
// comes a second after start. Stored values replace them.
TEST(StartupCloseTest, PacingKeepsTheDesignedIntervalsUnlessSettingsChangeThem) {
  {
    ConfigHome home;
    // Read before Program exists, so the whole 1000 * 1000 microseconds can be demanded below
    // without a margin.
    const gint64 begin = g_get_monotonic_time();
    Program program;
    CaptureQueue& queue = program.captureService().queue();
    EXPECT_EQ(queue.queueTimer().interval(), 1000u);
    EXPECT_EQ(queue.readyTimer().interval(), 500u);
    EXPECT_EQ(program.httpService().timings().pauseMs, 500u);
    EXPECT_EQ(program.httpService().timings().roundMs, 100u);
    EXPECT_EQ(program.httpService().timings().rounds, 300);
    ASSERT_TRUE(queue.queueTimer().enabled());
    ASSERT_TRUE(RunUntil([&] { return !queue.queueTimer().enabled(); }, 5000));
    EXPECT_GE(g_get_monotonic_time() - begin, 1000 * 1000);
  }
  ConfigHome home;
  home.writeIni("[Config]\nQueueInterval=dword:20\nReadyInterval=dword:10\nRequestPause=dword:0\n");
  Program program;
  EXPECT_EQ(program.captureService().queue().queueTimer().interval(), 20u);
  EXPECT_EQ(program.captureService().queue().readyTimer().interval(), 10u);
  // A stored 0 counts as a value and replaces the default of 500; it is not taken for a missing
  // setting.
  EXPECT_EQ(program.httpService().timings().pauseMs, 0u);
}

// The real program, stopped the way service managers stop programs.
TEST(StartupCloseTest, SigtermClosesTheProgramAndWritesItsState) {
  ConfigHome home;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // On success execl does not return. If it fails, _exit ends the copied test process at once,
    // without running the remaining tests or exit handlers in it.
    execl(VISTREL_BINARY, VISTREL_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  // The settings folder appears when the main window has been created; the
  // signal handlers are in place once the window shows.
  const bool created =
      RunUntil([&] { return g_file_test(home.folder().c_str(), G_FILE_TEST_IS_DIR); }, 20000);
  const bool shown =
      RunUntil([&] { return x11::ShowsMainWindow(x11::TestDisplay(), child); }, 30000);
  // The child is stopped and reaped before the results of the two waits are asserted, because an
  // early return from a failed ASSERT would leave it running.
  kill(child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(created);
  ASSERT_TRUE(shown);
  // A process killed by the signal's default action would fail here. A normal exit with code 0
  // means that SIGTERM was handled.
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string ini = home.ini();
  EXPECT_TRUE(Contains(ini, "width=dword:" + std::to_string(MainWindow::kDefaultWidth))) << ini;
  EXPECT_TRUE(Contains(ini, "height=dword:" + std::to_string(MainWindow::kDefaultHeight))) << ini;
  EXPECT_TRUE(Contains(ini, "ActivePage=sz:BrowserPage")) << ini;
  EXPECT_TRUE(Contains(ini, "ClipboardMonitor=sz:1")) << ini;
  EXPECT_TRUE(Contains(ini, "LogWindowVisible=sz:0")) << ini;
}

}  // namespace
}  // namespace vistrel

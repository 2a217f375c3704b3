/*
 * Checks single commands for hint splitting, group exclusivity and guarded execution, then a whole
 * CommandSet whose commands are wired to callbacks that each test supplies. The error tests set up
 * a report capture before anything throws, so a message from a failing callback can be compared
 * instead of being shown. The CommandSet tests record calls in a vector, which fixes their number
 * and their order.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/Command.h"
#include "app/CommandSet.h"
#include "app/StringTable.h"
#include "base/Error.h"
#include "base/ErrorGuard.h"
#include "support/RecordingReporter.h"

namespace vistrel {
namespace {

using ::vistrel::testing::RecordingReporter;

TEST(CommandTest, HintSplitsIntoTooltipAndStatusText) {
  Command c("x");
  c.setHint("Neu|Neue Datei erstellen");
  EXPECT_EQ(c.shortHint(), "Neu");
  EXPECT_EQ(c.longHint(), "Neue Datei erstellen");
  // Without a bar, the whole hint serves as both texts.
  c.setHint("Zur Browseranzeige wechseln");
  EXPECT_EQ(c.shortHint(), "Zur Browseranzeige wechseln");
  EXPECT_EQ(c.longHint(), "Zur Browseranzeige wechseln");
}

TEST(CommandTest, CheckingOneCommandOfAGroupReleasesTheOthers) {
  // Declared before the commands, so it is destroyed after them; each grouped command holds a
  // pointer to it.
  std::vector<Command*> group;
  Command a("a"), b("b"), loose("loose");
  a.setGroup(1, &group);
  b.setGroup(1, &group);
  // Checked first and without a group, so it would lose its mark if checking a or b reached beyond
  // their group.
  loose.setChecked(true);
  a.setChecked(true);
  b.setChecked(true);
  EXPECT_FALSE(a.checked());
  EXPECT_TRUE(b.checked());
  EXPECT_TRUE(loose.checked());
}

TEST(CommandTest, ExecuteRunsInsideTheGuardAndNotWhenDisabled) {
  ::vistrel::testing::ReportCapture reports;
  auto reporter = reports.reporter();
  Command c("c");
  int runs = 0;
  c.setOnExecute([&] {
    // Counted before the throw, so a run that fails still counts. The second Execute comes after
    // disabling and must add neither a run nor a message.
    ++runs;
    throw Error("kaputt");
  });
  c.Execute();
  c.setEnabled(false);
  c.Execute();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(reporter->messages, std::vector<std::string>{"kaputt"});
}

TEST(CommandTest, ClipboardToggleFlipsCheckedCaptionAndMonitor) {
  Localization texts;
  CommandSet module{texts};
  std::vector<bool> switched;
  module.switchClipboardMonitor = [&](bool on) { switched.push_back(on); };
  module.XPToggleClipboardMonitor.Execute();
  EXPECT_TRUE(module.XPToggleClipboardMonitor.checked());
  EXPECT_EQ(module.XPToggleClipboardMonitor.caption(), "Zwischenablage-Monitor ausschalten");
  // Switching back goes through the other toggle command, yet the XP command's mark and caption
  // must follow: both act on one state.
  module.ToggleClipboardMonitor.Execute();
  EXPECT_FALSE(module.XPToggleClipboardMonitor.checked());
  EXPECT_EQ(module.XPToggleClipboardMonitor.caption(), "Zwischenablage-Monitor einschalten");
  EXPECT_EQ(switched, (std::vector<bool>{true, false}));
}

TEST(CommandTest, StartupTickThatFailsIsNotRepeated) {
  ::vistrel::testing::ReportCapture reports;
  auto reporter = reports.reporter();
  Localization texts;
  CommandSet module{texts};
  std::vector<bool> switched;
  module.startHttpService = [] { throw Error("Port belegt"); };
  module.switchClipboardMonitor = [&](bool on) { switched.push_back(on); };
  module.startupTimer().setEnabled(true);
  // Guard turns the tick's exception into a report. The timer must be off although the tick threw,
  // and the monitor must still have been switched once, to false.
  Guard([&] { module.OnStartupTimer(); });
  EXPECT_FALSE(module.startupTimer().enabled());
  EXPECT_EQ(reporter->messages, std::vector<std::string>{"Port belegt"});
  EXPECT_EQ(switched, std::vector<bool>{false});
}

}  // namespace
}  // namespace vistrel

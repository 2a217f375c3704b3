/*
 * Checks the Timer on the default main context, driven by RunLoopFor in real time. Ticks arrive
 * only while that loop runs, so a busy or stopped loop delays them. Counts that depend on the
 * machine's speed are therefore checked as lower bounds, and exact numbers are used only where the
 * timer's rules fix them.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/Error.h"
#include "base/ErrorGuard.h"
#include "base/Timer.h"
#include "support/RecordingReporter.h"

namespace vistrel {
namespace {

// Runs the default main context for a while.
void RunLoopFor(unsigned ms) {
  // The clock counts microseconds. The loop polls without blocking and sleeps half a millisecond
  // between rounds, so it ends on time even with no source ready.
  const gint64 until = g_get_monotonic_time() + ms * 1000;
  while (g_get_monotonic_time() < until) g_main_context_iteration(nullptr, FALSE), g_usleep(500);
}

using ::vistrel::testing::RecordingReporter;

TEST(TimerTest, TicksWhileEnabledAndStopsWhenDisabled) {
  Timer timer(20);
  int ticks = 0;
  timer.setOnTimer([&] { ++ticks; });
  // A timer built without the second argument starts disabled, so three intervals pass without a
  // tick.
  RunLoopFor(70);
  EXPECT_EQ(ticks, 0);
  timer.setEnabled(true);
  RunLoopFor(110);
  // 110 ms hold five intervals of 20 ms; asking for three leaves room for a slow machine.
  EXPECT_GE(ticks, 3);
  const int seen = ticks;
  timer.setEnabled(false);
  RunLoopFor(70);
  EXPECT_EQ(ticks, seen);
}

TEST(TimerTest, EnablingAnEnabledTimerKeepsItsPhase) {
  Timer timer(60, true);
  int ticks = 0;
  timer.setOnTimer([&] { ++ticks; });
  // Re-enabling every 20 ms would postpone the tick forever if it restarted the phase.
  for (int i = 0; i < 8; ++i) {
    timer.setEnabled(true);
    RunLoopFor(20);
  }
  // The eight rounds last about 160 ms, more than two intervals of 60 ms.
  EXPECT_GE(ticks, 1);
}

TEST(TimerTest, TicksMissedWhileBusyAreDeliveredOnce) {
  Timer timer(10, true);
  int ticks = 0;
  timer.setOnTimer([&] { ++ticks; });
  g_usleep(100 * 1000);  // the loop is busy for ten intervals
  RunLoopFor(5);
  // The ten missed intervals collapse into a single tick, with no burst to catch up.
  EXPECT_EQ(ticks, 1);
}

TEST(TimerTest, HandlerCanSwitchItsOwnTimerOffForGood) {
  Timer timer(10, true);
  int ticks = 0;
  timer.setOnTimer([&] {
    ++ticks;
    timer.setEnabled(false);
  });
  RunLoopFor(80);
  EXPECT_EQ(ticks, 1);
  EXPECT_FALSE(timer.enabled());
}

TEST(TimerTest, ErrorInATickIsReportedAndTheTimerGoesOn) {
  ::vistrel::testing::ReportCapture reports;
  auto reporter = reports.reporter();
  Timer timer(10, true);
  int ticks = 0;
  timer.setOnTimer([&] {
    // Only the first tick throws, so a second one proves that the error did not remove the timer.
    if (++ticks == 1) throw Error("Fehler im Takt");
  });
  RunLoopFor(60);
  EXPECT_GE(ticks, 2);
  ASSERT_FALSE(reporter->messages.empty());
  EXPECT_EQ(reporter->messages.front(), "Fehler im Takt");
}

TEST(TimerTest, DestroyedTimerNeverTicks) {
  // Declared outside the block, because the handler would still refer to it if it ran after the
  // timer's end.
  int ticks = 0;
  {
    Timer timer(5, true);
    timer.setOnTimer([&] { ++ticks; });
  }
  RunLoopFor(30);
  EXPECT_EQ(ticks, 0);
}

}  // namespace
}  // namespace vistrel

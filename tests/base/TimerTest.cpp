#include <glib.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/Error.h"
#include "base/ErrorGuard.h"
#include "base/Timer.h"
#include "support/MainLoop.h"
#include "support/RecordingReporter.h"

namespace vistrel {
namespace {

using ::vistrel::testing::RunUntil;

// However busy the machine, ticks come long before this.
constexpr unsigned kDeadlineMs = 20000;

// A timer that runs beside the one under test with the same interval: once
// it has ticked a few times, the other would have ticked too, had it been
// enabled. So "no tick" is judged by ticks that did come, not by a span of
// wall-clock time that a busy machine may use up with no tick at all.
class Witness {
 public:
  explicit Witness(unsigned intervalMs) : timer_(intervalMs, true) {
    timer_.setOnTimer([this] { ++ticks_; });
  }
  // Runs the loop until the witness has ticked `count` more times.
  bool RunTicks(int count) {
    const int until = ticks_ + count;
    return RunUntil([&] { return ticks_ >= until; }, kDeadlineMs);
  }

 private:
  Timer timer_;
  int ticks_ = 0;
};

TEST(TimerTest, TicksWhileEnabledAndStopsWhenDisabled) {
  Timer timer(20);
  Witness witness(20);
  int ticks = 0;
  timer.setOnTimer([&] { ++ticks; });
  ASSERT_TRUE(witness.RunTicks(3));
  EXPECT_EQ(ticks, 0);
  timer.setEnabled(true);
  EXPECT_TRUE(RunUntil([&] { return ticks >= 3; }, kDeadlineMs));
  const int seen = ticks;
  timer.setEnabled(false);
  ASSERT_TRUE(witness.RunTicks(3));
  EXPECT_EQ(ticks, seen);
}

TEST(TimerTest, EnablingAnEnabledTimerKeepsItsPhase) {
  Timer timer(100, true);
  int ticks = 0;
  timer.setOnTimer([&] { ++ticks; });
  // Enabled again at every turn of the loop, far more often than its
  // interval: a timer that restarted its phase then would never tick.
  EXPECT_TRUE(RunUntil(
      [&] {
        timer.setEnabled(true);
        return ticks >= 1;
      },
      kDeadlineMs));
}

TEST(TimerTest, TicksMissedWhileBusyAreDeliveredOnce) {
  constexpr unsigned kIntervalMs = 20;
  Timer timer(kIntervalMs, true);
  std::vector<gint64> at;  // when each tick came, in µs
  timer.setOnTimer([&] { at.push_back(g_get_monotonic_time()); });
  g_usleep(10 * kIntervalMs * 1000);  // the loop is busy for ten intervals
  ASSERT_TRUE(RunUntil([&] { return at.size() >= 2; }, kDeadlineMs));
  // The missed ticks came as one; the next is a whole interval after it, not
  // one made up at once. The timer counts in whole ms, so one ms is allowed.
  EXPECT_GE(at[1] - at[0], gint64{kIntervalMs - 1} * 1000);
}

TEST(TimerTest, HandlerCanSwitchItsOwnTimerOffForGood) {
  Timer timer(10, true);
  Witness witness(10);
  int ticks = 0;
  timer.setOnTimer([&] {
    ++ticks;
    timer.setEnabled(false);
  });
  ASSERT_TRUE(RunUntil([&] { return ticks >= 1; }, kDeadlineMs));
  ASSERT_TRUE(witness.RunTicks(5));
  EXPECT_EQ(ticks, 1);
  EXPECT_FALSE(timer.enabled());
}

TEST(TimerTest, ErrorInATickIsReportedAndTheTimerGoesOn) {
  ::vistrel::testing::ReportCapture reports;
  auto reporter = reports.reporter();
  Timer timer(10, true);
  int ticks = 0;
  timer.setOnTimer([&] {
    if (++ticks == 1) throw Error("Fehler im Takt");
  });
  EXPECT_TRUE(RunUntil([&] { return ticks >= 2; }, kDeadlineMs));
  ASSERT_FALSE(reporter->messages.empty());
  EXPECT_EQ(reporter->messages.front(), "Fehler im Takt");
}

TEST(TimerTest, DestroyedTimerNeverTicks) {
  int ticks = 0;
  Witness witness(5);
  {
    Timer timer(5, true);
    timer.setOnTimer([&] { ++ticks; });
  }
  ASSERT_TRUE(witness.RunTicks(5));
  EXPECT_EQ(ticks, 0);
}

}  // namespace
}  // namespace vistrel

/*
 * Drives a BatchRun on a CaptureQueue with no browser and no waiting: a fake host takes the
 * engine's place, and the tests call the queue's timer handlers and load events themselves. Start
 * puts the host's batch into the queue, each queue tick takes the next line, and the load, ready
 * and capture events that follow end it. The run turns these into marks and final counts, which
 * the watcher records. The events have to come in the browser's order, since a line counts as
 * captured only when its capture has ended.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/Log.h"
#include "browser/BatchRun.h"
#include "browser/CaptureQueue.h"
#include "support/FakeQueueHost.h"

namespace vistrel {
namespace {

using ::vistrel::testing::FakeQueueHost;

class RecordingBatchWatcher : public BatchWatcher {
 public:
  void BatchStarted(const std::vector<BatchLine>& lines) override { started = lines.size(); }
  void LineMarked(const BatchLine& line) override {
    marks.emplace_back(line.row, line.mark);
    // The width tells one page's thumbnail from another's, so a line that was handed the wrong
    // bitmap shows up.
    if (line.mark == BatchMark::Captured)
      thumbnailWidths.push_back(line.thumbnail.bitmap().width());
  }
  void BatchEnded(const BatchCounts& counts) override {
    ++ends;
    last = counts;
  }
  std::vector<std::pair<std::size_t, BatchMark>> marks;
  std::vector<int> thumbnailWidths;
  // Counted, not just flagged, so that a batch declared over twice would be noticed.
  int ends = 0;
  std::size_t started = 0;
  std::optional<BatchCounts> last;
};

class BatchMarksTest : public ::testing::Test {
 protected:
  BatchMarksTest() {
    // Level 0 keeps lines of level 1 and above out of the test's output.
    logr.setLevelSource([] { return 0; });
    // A "bad" address fails as the engine's refused navigation does.
    host.onNavigate = [this](const std::string& address) {
      host.location = address;
      host.readyState = ReadyState::Loading;
      // The failure arrives inside the navigation call, while the queue is still taking the line,
      // so a single Take brings it from Current to Failed.
      if (address == "http://bad/") queue.NavigationFailed(CaptureProblem::LoadFailed, "refused");
    };
  }

  // The queue's tick takes the next line; a loaded one is then captured.
  void Take() { queue.OnQueueTimer(); }
  void CompleteAndCapture() {
    LoadPage();
    host.readyState = ReadyState::Complete;
    queue.readyTimer().setEnabled(true);
    queue.OnReadyTimer();
    // A failed ASSERT leaves only this helper; the test that called it goes on.
    ASSERT_TRUE(host.Capturing());
    queue.ThumbnailMade();
    host.EndCapture();
  }
  // The browser's events of the page's own load.
  void LoadPage() {
    queue.NavigationStarting(host.location);
    queue.LoadStarted(host.location);
    queue.LoadCommitted();
  }
  BatchMark MarkOf(std::size_t row) const { return run.lines().at(row).mark; }

  Logger logr;
  FakeQueueHost host;
  // The queue refers to the host, and the run to the queue and the watcher, so each is declared
  // after what it uses and destroyed before it.
  CaptureQueue queue{host};
  RecordingBatchWatcher watcher;
  BatchRun run{queue, watcher};
};

using M = BatchMark;

TEST_F(BatchMarksTest, EachLineIsMarkedCurrentThenCapturedOrFailedWithItsReason) {
  host.batch = {"http://a/", "http://bad/", "http://c/"};
  ASSERT_TRUE(run.Start());
  EXPECT_EQ(watcher.started, 3u);
  EXPECT_EQ(MarkOf(0), M::Waiting);
  Take();
  EXPECT_EQ(MarkOf(0), M::Current);
  // The thumbnail alone does not end the line: its capture has to end.
  LoadPage();
  host.readyState = ReadyState::Complete;
  queue.readyTimer().setEnabled(true);
  queue.OnReadyTimer();
  queue.ThumbnailMade();
  EXPECT_EQ(MarkOf(0), M::Current);
  host.EndCapture();
  EXPECT_EQ(MarkOf(0), M::Captured);
  Take();
  EXPECT_EQ(MarkOf(1), M::Failed);
  EXPECT_EQ(run.lines()[1].outcome.reason, "refused");
  EXPECT_EQ(run.lines()[1].outcome.problem, CaptureProblem::LoadFailed);
  Take();
  CompleteAndCapture();
  EXPECT_EQ(watcher.marks, (std::vector<std::pair<std::size_t, BatchMark>>{{0, M::Current},
                                                                           {0, M::Captured},
                                                                           {1, M::Current},
                                                                           {1, M::Failed},
                                                                           {2, M::Current},
                                                                           {2, M::Captured}}));
  // Each captured line hands over its own page's thumbnail (one pixel per capture so far).
  EXPECT_EQ(watcher.thumbnailWidths, (std::vector<int>{1, 2}));
  ASSERT_EQ(watcher.ends, 1);
  EXPECT_EQ(watcher.last->captured, 2u);
  EXPECT_EQ(watcher.last->failed, 1u);
  EXPECT_EQ(watcher.last->stopped, 0u);
  EXPECT_FALSE(run.running());
  // Every job was given back.
  for (const auto& line : run.lines()) EXPECT_EQ(queue.Job(line.ticket), nullptr);
}

TEST_F(BatchMarksTest, StopTakesOutTheWaitingLinesAndTheCurrentOneFinishes) {
  host.batch = {"http://a/", "http://b/", "http://c/"};
  run.Start();
  Take();
  run.Stop();
  EXPECT_TRUE(queue.pending().empty());
  EXPECT_EQ(MarkOf(1), M::Stopped);
  EXPECT_EQ(MarkOf(2), M::Stopped);
  EXPECT_TRUE(run.running());
  EXPECT_EQ(watcher.ends, 0);
  CompleteAndCapture();
  EXPECT_EQ(MarkOf(0), M::Captured);
  ASSERT_EQ(watcher.ends, 1);
  EXPECT_EQ(watcher.last->captured, 1u);
  EXPECT_EQ(watcher.last->stopped, 2u);
  Take();
  EXPECT_EQ(host.navigations, (std::vector<std::string>{"http://a/"}));
}

TEST_F(BatchMarksTest, AStartDuringARunChangesNothing) {
  host.batch = {"http://a/", "http://b/"};
  run.Start();
  Take();
  host.batch = {"http://other/"};
  EXPECT_FALSE(run.Start());
  ASSERT_EQ(queue.pending().size(), 1u);
  EXPECT_EQ(queue.pending().front().address, "http://b/");
  EXPECT_EQ(run.lines().size(), 2u);
}

TEST_F(BatchMarksTest, ALineTheQueueGaveUpOnFailsAndTheBatchEndsWhenTheQueueIsIdle) {
  host.batch = {"http://a/"};
  run.Start();
  Take();
  // Nobody captures it: the busy state is cleared from outside.
  queue.setBusy(false);
  // This tick finds the queue idle and the line neither captured nor refused, which makes it
  // Failed.
  Take();
  EXPECT_EQ(MarkOf(0), M::Failed);
  EXPECT_EQ(watcher.ends, 1);
}

TEST_F(BatchMarksTest, AnEmptyListEndsAtOnce) {
  host.batch = {};
  // An empty batch is accepted, unlike a second Start during a run, and its end is announced
  // before Start returns.
  EXPECT_TRUE(run.Start());
  EXPECT_EQ(watcher.ends, 1);
  EXPECT_FALSE(run.running());
}

}  // namespace
}  // namespace vistrel

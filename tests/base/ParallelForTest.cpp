/*
 * Checks how ParallelFor splits an index range among threads: nothing skipped or run twice, ranges
 * starting at multiples of the alignment, and real help from other threads while the caller is
 * busy.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "base/ParallelFor.h"

namespace vistrel {
namespace {

TEST(ParallelForTest, EveryIndexRunsOnceInRangesStartingAtTheAlignment) {
  struct Case {
    int count, align, threads;
  };
  // Among the edges: 7 with alignment 8 allows a single range only, a thread count of 0 is
  // accepted, and 64 threads meet just 8 aligned blocks.
  const Case cases[] = {{1, 1, 4}, {7, 8, 3}, {100, 1, 2}, {1000, 8, 3}, {999, 8, 0}, {64, 8, 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " align " + std::to_string(c.align) + " threads " +
                 std::to_string(c.threads));
    // Counters are atomic, so an index wrongly given to two threads shows as 2 and not as a data
    // race.
    std::vector<std::atomic<int>> runs(static_cast<std::size_t>(c.count));
    std::atomic<bool> misaligned{false};
    ParallelFor(c.count, c.align, c.threads, [&](int begin, int end) {
      // Only the start has to be aligned, since the last range ends at count, as with 999.
      if (begin % c.align != 0 || begin >= end || end > c.count) misaligned = true;
      for (int i = begin; i < end; ++i) ++runs[static_cast<std::size_t>(i)];
    });
    EXPECT_FALSE(misaligned);
    for (int i = 0; i < c.count; ++i) ASSERT_EQ(runs[static_cast<std::size_t>(i)], 1) << i;
  }
  bool ran = false;
  ParallelFor(0, 1, 4, [&](int, int) { ran = true; });
  EXPECT_FALSE(ran);
}

// While the caller is stuck in its first range, a helper runs the others.
TEST(ParallelForTest, HelpersTakeTheRangesTheCallerCannot) {
  const auto caller = std::this_thread::get_id();
  std::atomic<bool> helped{false};
  std::atomic<int> done{0};
  ParallelFor(64, 1, 2, [&](int begin, int end) {
    // The caller waits in its range until a helper has run one. The limit of ten seconds turns a
    // missing helper into a failed check instead of a hang.
    if (begin == 0 && std::this_thread::get_id() == caller) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!helped && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    } else if (std::this_thread::get_id() != caller) {
      helped = true;
    }
    done += end - begin;
  });
  EXPECT_TRUE(helped);
  EXPECT_EQ(done, 64);
}

}  // namespace
}  // namespace vistrel

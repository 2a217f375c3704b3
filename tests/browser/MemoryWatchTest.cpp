/*
 * Drives the memory watch with sizes the test makes up and counts the ends it asks for, then tries
 * the real size reader on a live and a reaped process. A test changes the size between waits, and
 * later readings pick it up.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "browser/MemoryWatch.h"
#include "support/MainLoop.h"

namespace vistrel {
namespace {

using testing::RunUntil;

constexpr std::uint64_t kLimit = 300u << 20;
constexpr unsigned kWaitMs = 10000;

// A process whose size the test sets; each reading is noted.
class MemoryWatchTest : public ::testing::Test {
 protected:
  std::vector<int> readPids;
  std::optional<std::uint64_t> size = 100u << 20;
  int ends = 0;
  // Declared last, so it is destroyed before the fields its callbacks use.
  MemoryWatch watch{kLimit, [this] { ++ends; },
                    [this](int pid) {
                      readPids.push_back(pid);
                      return size;
                    },
                    1};
};

TEST_F(MemoryWatchTest, AProcessAboveTheLimitIsEndedOnceAndOneAtItIsNot) {
  watch.Watch(42);
  ASSERT_TRUE(RunUntil([&] { return readPids.size() >= 3; }, kWaitMs));
  size = kLimit;
  const std::size_t before = readPids.size();
  // Three more readings at exactly 300 MiB must leave the count at 0; one byte more brings the
  // end.
  ASSERT_TRUE(RunUntil([&] { return readPids.size() >= before + 3; }, kWaitMs));
  EXPECT_EQ(ends, 0);
  size = kLimit + 1;
  ASSERT_TRUE(RunUntil([&] { return ends > 0; }, kWaitMs));
  EXPECT_EQ(ends, 1);
  for (const int pid : readPids) EXPECT_EQ(pid, 42);
  // The next process is watched afresh, and its end stops the watch.
  size = 100u << 20;
  watch.Watch(43);
  ASSERT_TRUE(RunUntil([&] { return readPids.back() == 43; }, kWaitMs));
  watch.ProcessEnded();
  watch.Watch(44);
  size = kLimit * 2;
  ASSERT_TRUE(RunUntil([&] { return ends == 2; }, kWaitMs));
  EXPECT_EQ(readPids.back(), 44);
}

TEST_F(MemoryWatchTest, AProcessAlreadyGoneIsNotEnded) {
  // An empty size plays a process that can't be read any more.
  size.reset();
  watch.Watch(42);
  ASSERT_TRUE(RunUntil([&] { return !readPids.empty(); }, kWaitMs));
  // The watch stops at once; a later process is watched again.
  size = kLimit * 2;
  watch.Watch(43);
  ASSERT_TRUE(RunUntil([&] { return ends == 1; }, kWaitMs));
  EXPECT_EQ(readPids.back(), 43);
}

TEST(ResidentBytesTest, ReadsALiveProcessAndNothingOfAGoneOne) {
  const auto own = ResidentBytes(getpid());
  ASSERT_TRUE(own.has_value());
  EXPECT_GT(*own, 0u);
  const pid_t child = fork();
  // _exit skips the exit handlers and buffered output the child copied from the test runner.
  if (child == 0) _exit(0);
  // Until it is reaped, the child stays a zombie and its pid still exists.
  waitpid(child, nullptr, 0);
  EXPECT_FALSE(ResidentBytes(child).has_value());
}

}  // namespace
}  // namespace vistrel

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Log.h"

namespace vistrel {
namespace {

TEST(LogTest, ShowsLinesUpToTheLevelReadAtEveryCallAndCopiesThemToStderr) {
  Logger logr;
  int level = 5;
  int levelReads = 0;
  std::vector<std::string> view;
  logr.setLevelSource([&] {
    ++levelReads;
    return level;
  });
  logr.setView([&](const std::string& line) { view.push_back(line); });

  ::testing::internal::CaptureStderr();
  logr.Log("five", 5);
  logr.Log("six", 6);
  level = 7;
  logr.Log("seven", 7);
  const std::string err = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(view, (std::vector<std::string>{"five", "seven"}));
  EXPECT_EQ(err, "five\nseven\n");
  EXPECT_EQ(levelReads, 3);
}

}  // namespace
}  // namespace vistrel

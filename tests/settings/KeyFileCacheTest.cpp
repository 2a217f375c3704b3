#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "settings/KeyFileCache.h"
#include "settings/Settings.h"
#include "support/TempDir.h"

namespace vistrel {
namespace {

using ::vistrel::testing::ConfigHome;
using ::vistrel::testing::TempDir;
using ::vistrel::testing::WriteFile;

// Rewrites the file in place: same inode, and the same size when the text
// is as long as before.
void OverwriteInPlace(const std::string& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
  ::close(fd);
}

// Replaces the file by a new one under a temporary name, as an editor or
// another running copy does, and gives it the old file's times.
void ReplaceKeepingTimes(const std::string& path, const std::string& text) {
  struct stat old {};
  ASSERT_EQ(::stat(path.c_str(), &old), 0);
  const std::string temp = path + ".new";
  WriteFile(temp, text);
  const timespec times[2] = {old.st_atim, old.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, temp.c_str(), times, 0), 0);
  ASSERT_EQ(std::rename(temp.c_str(), path.c_str()), 0);
}

TEST(KeyFileCacheTest, ParsesOnceAndAgainOnlyWhenTheFileChanges) {
  TempDir dir;
  const std::string path = dir.file("v.ini");
  WriteFile(path, "[Config]\nLoglevel=dword:1\n");
  KeyFileCache cache(path);
  EXPECT_TRUE(cache.refresh());
  EXPECT_EQ(cache.get("config", "LOGLEVEL"), "dword:1");
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(cache.refresh());

  OverwriteInPlace(path, "[Config]\nLoglevel=dword:2\n");
  EXPECT_TRUE(cache.refresh());
  EXPECT_EQ(cache.get("Config", "Loglevel"), "dword:2");

  ReplaceKeepingTimes(path, "[Config]\nLoglevel=dword:3\n");
  EXPECT_TRUE(cache.refresh());
  EXPECT_EQ(cache.get("Config", "Loglevel"), "dword:3");
  EXPECT_FALSE(cache.refresh());

  ASSERT_EQ(std::remove(path.c_str()), 0);
  EXPECT_TRUE(cache.refresh());
  EXPECT_FALSE(cache.get("Config", "Loglevel").has_value());
  EXPECT_FALSE(cache.refresh());
  WriteFile(path, "[Config]\nLoglevel=dword:4\n");
  EXPECT_TRUE(cache.refresh());
  EXPECT_EQ(cache.get("Config", "Loglevel"), "dword:4");
}

// File times tick coarsely on many systems: changes made right after a read
// may carry the very stamp the cache holds, and must be seen all the same.
TEST(KeyFileCacheTest, ChangesWithinOneTickOfTheReadAreSeen) {
  TempDir dir;
  const std::string path = dir.file("v.ini");
  WriteFile(path, "[Config]\nThumbWidth=dword:100\n");
  KeyFileCache cache(path);
  for (int i = 101; i < 160; ++i) {
    cache.refresh();
    OverwriteInPlace(path, "[Config]\nThumbWidth=dword:" + std::to_string(i) + "\n");
    cache.refresh();
    ASSERT_EQ(cache.get("Config", "ThumbWidth"), "dword:" + std::to_string(i));
  }
}

TEST(KeyFileCacheTest, AStampWithinATickOfTheReadMayHideAChange) {
  const auto stamp = [](time_t seconds, long nanoseconds) {
    FileStamp s;
    s.exists = true;
    s.modified = s.changed = {seconds, nanoseconds};
    return s;
  };
  struct Case {
    FileStamp stamp;
    timespec readAt;
    bool mayHide;
  } cases[] = {
      // Nanosecond times: the coarse clock ticks within 20 ms.
      {stamp(100, 500'000'000), {100, 510'000'000}, true},
      {stamp(100, 990'000'000), {101, 5'000'000}, true},
      {stamp(100, 500'000'000), {100, 530'000'000}, false},
      {stamp(100, 500'000'000), {160, 0}, false},
      // Whole seconds: two of them, as on FAT.
      {stamp(100, 0), {101, 900'000'000}, true},
      {stamp(100, 0), {102, 1}, false},
      // A change stamped after the read (a clock set back) is never trusted.
      {stamp(200, 1), {100, 0}, true},
      {FileStamp{}, {100, 0}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StampMayHideAChange(c.stamp, c.readAt), c.mayHide)
        << c.stamp.changed.tv_sec << "." << c.stamp.changed.tv_nsec << " read at "
        << c.readAt.tv_sec << "." << c.readAt.tv_nsec;
  }
}

TEST(KeyFileCacheTest, LastEntryOfANameWinsAndDamagedHeadersAreListed) {
  TempDir dir;
  const std::string path = dir.file("v.ini");
  WriteFile(path, "[Config]\nA=1\na=2\n[State\nB=3\n [Other \nC=\\s4\n");
  KeyFileCache cache(path);
  cache.refresh();
  EXPECT_EQ(cache.get("Config", "A"), "2");
  // Below a damaged header the entries stay in the group before it.
  EXPECT_EQ(cache.get("Config", "B"), "3");
  EXPECT_FALSE(cache.get("State", "B").has_value());
  EXPECT_EQ(cache.get("Config", "C"), " 4");
  ASSERT_EQ(cache.damagedHeaders().size(), 2u);
  EXPECT_EQ(cache.damagedHeaders()[0].lineNumber, 4u);
  EXPECT_EQ(cache.damagedHeaders()[0].text, "[State");
  EXPECT_EQ(cache.damagedHeaders()[1].lineNumber, 6u);
  EXPECT_EQ(cache.damagedHeaders()[1].text, "[Other");
}

TEST(KeyFileCacheTest, AValueWrittenByAnotherProcessIsSeenByTheNextRead) {
  ConfigHome home;
  home.writeIni("[Config]\nThumbWidth=dword:500\n");
  Settings options;
  EXPECT_EQ(options.GetThumbWidth(), 500);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Settings other;
    other.SetThumbWidth(640);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(options.GetThumbWidth(), 640);
  // A hand edit of the same length that keeps the file's times.
  ReplaceKeepingTimes(home.iniPath(), "[Config]\nThumbWidth=dword:720\n");
  EXPECT_EQ(options.GetThumbWidth(), 720);
}

TEST(KeyFileCacheTest, ChangesRightAfterAWriteOfItsOwnAreSeen) {
  ConfigHome home;
  Settings options;
  for (int width = 101; width < 130; width += 2) {
    options.SetThumbWidth(width);
    EXPECT_EQ(options.GetThumbWidth(), width);
    const std::string written = home.ini();
    ASSERT_EQ(written, "[Config]\nThumbWidth=dword:" + std::to_string(width) + "\n");
    OverwriteInPlace(home.iniPath(),
                     "[Config]\nThumbWidth=dword:" + std::to_string(width + 1) + "\n");
    ASSERT_EQ(options.GetThumbWidth(), width + 1);
  }
}

}  // namespace
}  // namespace vistrel

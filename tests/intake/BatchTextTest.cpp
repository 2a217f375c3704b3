#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/Error.h"
#include "intake/AddressIntake.h"
#include "intake/BatchFile.h"
#include "intake/CaselessLineSet.h"
#include "intake/TextLines.h"
#include "support/TempDir.h"

namespace vistrel {
namespace {

using ::vistrel::testing::ReadFile;
using ::vistrel::testing::TempDir;
using ::vistrel::testing::WriteFile;
using Lines = std::vector<std::string_view>;

TEST(TextLinesTest, SplitsAtCrLfAndCrLfWithoutAnEmptyLastLine) {
  EXPECT_EQ(SplitLines(""), Lines{});
  EXPECT_EQ(SplitLines("a"), Lines{"a"});
  EXPECT_EQ(SplitLines("a\r\nb\r\n"), (Lines{"a", "b"}));
  EXPECT_EQ(SplitLines("a\nb\rc\r\nd"), (Lines{"a", "b", "c", "d"}));
  // LF CR is two breaks; empty lines stay.
  EXPECT_EQ(SplitLines("a\n\rb\n\n"), (Lines{"a", "", "b", ""}));
  EXPECT_EQ(SplitLines("\n"), Lines{""});
  EXPECT_EQ(CrLfLines("a\nb\rc"), "a\r\nb\r\nc\r\n");
  EXPECT_EQ(CrLfLines(""), "");
}

struct DecodeCase {
  const char* name;
  std::string bytes;
  std::string text;
};

class BatchFileDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(BatchFileDecode, GivesTheLines) {
  EXPECT_EQ(DecodeBatchFile(GetParam().bytes), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    BatchFileTest, BatchFileDecode,
    ::testing::Values(
        DecodeCase{"CrLf", "http://a.com\r\nhttp://b.com\r\n", "http://a.com\nhttp://b.com"},
        DecodeCase{"LfOnly", "a\nb\nc\n", "a\nb\nc"}, DecodeCase{"CrOnly", "a\rb\r", "a\nb"},
        DecodeCase{"EmptyLinesStay", "a\r\n\r\nb", "a\n\nb"},
        DecodeCase{"EndsAtFirstZeroByte", std::string("a\r\nb\0c\r\nd", 9), "a\nb"},
        DecodeCase{"ZeroByteFirst", std::string("\0a", 2), ""},
        DecodeCase{"Utf8StaysUtf8", "M\xC3\xBCller\n", "M\xC3\xBCller"},
        // "Müller €" in Windows-1252, and the five bytes that code page leaves
        // unassigned, which become the C1 characters of the same value.
        DecodeCase{"Windows1252", "M\xFCller \x80\r\n\x81\x8D\x8F\x90\x9D",
                   "M\xC3\xBCller \xE2\x82\xAC\n\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BatchFileTest, WritesCrLfAfterEveryLineAndReadsTheSameLinesBack) {
  TempDir dir;
  const std::string path = dir.file("list.txt");
  const std::string text = "http://a.com\n\nwww.b.de/M\xC3\xBCller\nlast";
  WriteBatchFile(path, text);
  EXPECT_EQ(ReadFile(path), "http://a.com\r\n\r\nwww.b.de/M\xC3\xBCller\r\nlast\r\n");
  EXPECT_EQ(ReadBatchFile(path), text);
  WriteBatchFile(path, "");
  EXPECT_EQ(ReadFile(path), "");
  EXPECT_EQ(ReadBatchFile(path), "");
}

// A folder in which no file can be made, even by root (through the
// immutable flag where permissions do not stop root).
class LockedFolder {
 public:
  explicit LockedFolder(std::string path) : path_(std::move(path)) {
    chmod(path_.c_str(), 0500);
    if (access(path_.c_str(), W_OK) != 0) return;
    fd_ = open(path_.c_str(), O_RDONLY | O_DIRECTORY);
    int flags = 0;
    if (fd_ >= 0 && ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
      flags |= FS_IMMUTABLE_FL;
      immutable_ = ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0;
    }
  }
  ~LockedFolder() {
    if (immutable_) {
      int flags = 0;
      ioctl(fd_, FS_IOC_GETFLAGS, &flags);
      flags &= ~FS_IMMUTABLE_FL;
      ioctl(fd_, FS_IOC_SETFLAGS, &flags);
    }
    if (fd_ >= 0) close(fd_);
    chmod(path_.c_str(), 0700);
  }
  bool locked() const { return immutable_ || access(path_.c_str(), W_OK) != 0; }

 private:
  std::string path_;
  int fd_ = -1;
  bool immutable_ = false;
};

TEST(BatchFileTest, FailedWriteLeavesTheOldFileAsItWas) {
  TempDir dir;
  const std::string folder = dir.file("locked");
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  const std::string path = folder + "/list.txt";
  WriteFile(path, "old\r\n");
  LockedFolder lock(folder);
  if (!lock.locked()) GTEST_SKIP() << "cannot make a folder unwritable here";
  try {
    WriteBatchFile(path, "new");
    ADD_FAILURE() << "write into a locked folder succeeded";
  } catch (const Error& error) {
    EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
  }
  EXPECT_EQ(ReadFile(path), "old\r\n");
}

TEST(BatchFileTest, ReadingAMissingFileThrowsWithItsName) {
  TempDir dir;
  try {
    ReadBatchFile(dir.file("missing.txt"));
    ADD_FAILURE() << "no error";
  } catch (const Error& error) {
    EXPECT_NE(std::string(error.what()).find("missing.txt"), std::string::npos);
  }
}

TEST(CaselessLineSetTest, ComparesWithoutLetterCase) {
  CaselessLineSet set("http://A.com\nhttp://b.com\n\xC3\x84rger.de");
  EXPECT_TRUE(set.contains("HTTP://a.COM"));
  EXPECT_TRUE(set.contains("\xC3\xA4RGER.DE"));  // Ä and ä
  EXPECT_FALSE(set.contains("http://a.com/"));
  EXPECT_FALSE(set.insert("http://B.COM"));
  EXPECT_TRUE(set.insert("http://c.com"));
  EXPECT_TRUE(set.contains("http://C.com"));
}

TEST(AddressIntakeTest, AppendsOnlyAddressesTheListDoesNotHold) {
  const std::string batch = "http://www.known.com\nhttp://Upper.com/Path";
  struct Case {
    const char* incoming;
    const char* fresh;
  } cases[] = {
      {"all known: www.known.com HTTP://upper.com/path", ""},
      {"http://new.com and http://new.com and HTTP://NEW.COM", "http://new.com"},
      {"no addresses here", ""},
      {"a http://x.org\r\nb www.y.org\rc ftp://z.org",
       "http://x.org\nhttp://www.y.org\nftp://z.org"},
      {"http://upper.com/path/more http://www.KNOWN.com", "http://upper.com/path/more"},
  };
  for (const auto& c : cases) EXPECT_EQ(NewAddresses(batch, c.incoming), c.fresh) << c.incoming;
}

TEST(AddressIntakeTest, AppendedLinesStartOnALineOfTheirOwn) {
  EXPECT_EQ(AppendedLines("", "a\nb"), "a\nb");
  EXPECT_EQ(AppendedLines("x", "a"), "\na");
  EXPECT_EQ(AppendedLines("x\n", "a"), "a");
  EXPECT_EQ(AppendedLines("x", ""), "");
}

// A million new addresses against a list of half a million: the result is
// checked here; that it takes seconds rests on the set lookup.
TEST(AddressIntakeTest, MillionNewAddressesAgainstALongList) {
  std::string batch;
  for (int i = 0; i < 500000; ++i) batch += "http://old" + std::to_string(i) + ".com\n";
  std::string incoming;
  for (int i = 0; i < 1000000; ++i) incoming += "www.New" + std::to_string(i) + ".com ";
  incoming += "HTTP://OLD7.COM http://old499999.com";
  const std::string fresh = NewAddresses(batch, incoming);
  const auto lines = SplitLines(fresh);
  ASSERT_EQ(lines.size(), 1000000u);
  EXPECT_EQ(lines.front(), "http://www.New0.com");
  EXPECT_EQ(lines.back(), "http://www.New999999.com");
}

}  // namespace
}  // namespace vistrel

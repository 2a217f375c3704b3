/*
 * Checks the way of an address batch from bytes to text and back, and the search for addresses
 * that are new to it. Decoding gives text with LF between its lines and a form that remembers how
 * the file was written; encoding needs that form to give the same kind of file, and without it
 * writes a new UTF-8 list. The intake tests take such text as the known list and compare addresses
 * without letter case. Tests that touch the disk work in a TempDir of their own.
 */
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
using namespace std::string_literals;

TEST(TextLinesTest, SplitsAtCrLfAndCrLfWithoutAnEmptyLastLine) {
  // Empty text has no line at all, while a single break, further down, gives one empty line: a
  // break ends a line and does not open another.
  EXPECT_EQ(SplitLines(""), Lines{});
  EXPECT_EQ(SplitLines("a"), Lines{"a"});
  EXPECT_EQ(SplitLines("a\r\nb\r\n"), (Lines{"a", "b"}));
  EXPECT_EQ(SplitLines("a\nb\rc\r\nd"), (Lines{"a", "b", "c", "d"}));
  // LF CR is two breaks; empty lines stay.
  EXPECT_EQ(SplitLines("a\n\rb\n\n"), (Lines{"a", "", "b", ""}));
  EXPECT_EQ(SplitLines("\n"), Lines{""});
  // The last line gets its CR LF even where the input has no break after it.
  EXPECT_EQ(CrLfLines("a\nb\rc"), "a\r\nb\r\nc\r\n");
  EXPECT_EQ(CrLfLines(""), "");
}

// The bytes of a text as UTF-16 with its mark, written out by hand so that
// the test does not lean on the converter it checks.
std::string Utf16(std::u16string_view text, bool bigEndian) {
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  // Each unit is written as it stands, without a check of surrogates. U+1F600 comes as D83D DE00
  // and gives 3D D8 00 DE with the little end first, and a lone D800 passes through, which one of
  // the cases below needs.
  for (char16_t unit : text) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  }
  return bytes;
}

struct BatchCase {
  const char* name;
  // A std::string, so that a case can hold zero bytes; such cases use the s suffix, which keeps
  // the full length of the literal.
  std::string bytes;
  std::string text;
  BatchEncoding encoding;
  // What Save writes for the unedited list; "" when it is the file itself.
  std::string saved = {};
};
void PrintTo(const BatchCase& c, std::ostream* out) { *out << c.name; }

class BatchFileDecode : public ::testing::TestWithParam<BatchCase> {};

TEST_P(BatchFileDecode, OpensTheAddressesAndSavesThemBack) {
  const auto& c = GetParam();
  const BatchFileText file = DecodeBatchFile(c.bytes);
  EXPECT_EQ(file.text, c.text);
  EXPECT_EQ(file.form.encoding, c.encoding);
  const std::string saved = c.saved.empty() ? c.bytes : c.saved;
  // The form must also carry whether the last line ended in a break, as the text does not show it:
  // "a.com" and "a.com\r\n" both open as "a.com", but each has to be saved with its own ending.
  EXPECT_EQ(EncodeBatchFile(file.text, file.form), saved);
  // What was saved opens as the same list.
  EXPECT_EQ(DecodeBatchFile(saved).text, c.text);
}

const std::string kMueller = "http://m\xC3\xBCller.de";  // UTF-8
// The literal is split because c is a hexadecimal digit: written in one piece, \xBC would run on
// into the c of "cher". Other literals below are split for the same reason.
const std::string kBuecher =
    "http://b\xC3\xBC"
    "cher.de";  // UTF-8

// Bytes that are not valid UTF-8 are read as Windows-1252 line by line and saved as UTF-8: FC
// becomes C3 BC, and 80 becomes E2 82 AC. In UTF-16 a lone surrogate and an odd last byte each
// become U+FFFD. A zero byte between two addresses parts them into two lines, but zeros at the
// start, before a break or at the end add no empty line. Where the saved bytes differ from the
// opened ones, the case gives them as its last value.
INSTANTIATE_TEST_SUITE_P(
    BatchFileTest, BatchFileDecode,
    ::testing::Values(
        BatchCase{"Utf8CrLf", kMueller + "\r\nhttp://b.com\r\n", kMueller + "\nhttp://b.com",
                  BatchEncoding::utf8},
        BatchCase{"Utf8WithMark", "\xEF\xBB\xBFhttp://a.com\r\n" + kMueller + "\r\n",
                  "http://a.com\n" + kMueller, BatchEncoding::utf8WithMark},
        BatchCase{"Utf8WithoutLastBreak",
                  "\xEF\xBB\xBF"
                  "a.com\r\n\r\nb.com",
                  "a.com\n\nb.com", BatchEncoding::utf8WithMark},
        BatchCase{"EmptyLinesAtTheEndStay", "a.com\r\n\r\n\r\n", "a.com\n\n", BatchEncoding::utf8},
        BatchCase{"Utf16LittleEndian",
                  Utf16(u"http://a.com\r\nhttp://m\u00fcller.de/\U0001F600\r\n", false),
                  "http://a.com\n" + kMueller + "/\xF0\x9F\x98\x80",
                  BatchEncoding::utf16LittleEndian},
        BatchCase{"Utf16BigEndian", Utf16(u"http://a.com\r\nhttp://m\u00fcller.de", true),
                  "http://a.com\n" + kMueller, BatchEncoding::utf16BigEndian},
        BatchCase{"Utf16LoneSurrogateAndOddByte",
                  Utf16(u"a\xD800"
                        u"b",
                        false) +
                      "x",
                  "a\xEF\xBF\xBD"
                  "b\xEF\xBF\xBD",
                  BatchEncoding::utf16LittleEndian, Utf16(u"a\uFFFDb\uFFFD", false)},
        BatchCase{"Windows1252",
                  "http://b\xFC"
                  "cher.de\r\nhttp://x.com/\x80\r\n",
                  kBuecher + "\nhttp://x.com/\xE2\x82\xAC", BatchEncoding::utf8,
                  kBuecher + "\r\nhttp://x.com/\xE2\x82\xAC\r\n"},
        // The five bytes Windows-1252 leaves unassigned become the C1
        // characters of the same value.
        BatchCase{"Windows1252Unassigned", "\x81\x8D\x8F\x90\x9D",
                  "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D", BatchEncoding::utf8,
                  "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
        // One old line leaves the UTF-8 lines as they are.
        BatchCase{"MixedLines",
                  kMueller +
                      "\r\nhttp://b\xFC"
                      "cher.de\r\n" +
                      kMueller + "\r\n",
                  kMueller + "\n" + kBuecher + "\n" + kMueller, BatchEncoding::utf8,
                  kMueller + "\r\n" + kBuecher + "\r\n" + kMueller + "\r\n"},
        BatchCase{"ZeroByteEndsItsLine", "a.com\r\nb.com\0c.com\r\nd.com"s,
                  "a.com\nb.com\nc.com\nd.com", BatchEncoding::utf8,
                  "a.com\r\nb.com\r\nc.com\r\nd.com"},
        BatchCase{"ZerosBeforeABreakAndAtTheEnd", "a.com\0\0\r\nb.com\r\n\0\0"s, "a.com\nb.com",
                  BatchEncoding::utf8, "a.com\r\nb.com\r\n"},
        BatchCase{"ZeroFirst", "\0a.com"s, "a.com", BatchEncoding::utf8, "a.com"},
        BatchCase{"CrOnly", "a.com\rb.com\r", "a.com\nb.com", BatchEncoding::utf8,
                  "a.com\r\nb.com\r\n"},
        BatchCase{"LfOnly", "a.com\nb.com\n\nc.com", "a.com\nb.com\n\nc.com", BatchEncoding::utf8,
                  "a.com\r\nb.com\r\n\r\nc.com"},
        BatchCase{"MarkBehindZerosOrAMark",
                  "\xEF\xBB\xBF\0\xEF\xBB\xBF"
                  "a.com\r\n"s,
                  "a.com", BatchEncoding::utf8WithMark,
                  "\xEF\xBB\xBF"
                  "a.com\r\n"},
        BatchCase{"Empty", "", "", BatchEncoding::utf8},
        BatchCase{"OnlyTheMark", "\xEF\xBB\xBF", "", BatchEncoding::utf8WithMark}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BatchFileTest, AnEditedListIsWrittenInTheFormOfItsFile) {
  const BatchFileText file = DecodeBatchFile(Utf16(u"a.com\r\nb.com", true));
  // The added line follows the form of the file: big end first, CR LF before it, and no break at
  // the end because the file had none.
  const std::string saved = EncodeBatchFile(file.text + "\nm\xC3\xBCller.de", file.form);
  EXPECT_EQ(saved, Utf16(u"a.com\r\nb.com\r\nm\u00fcller.de", true));
  // A new list is UTF-8 with CR LF after every line.
  EXPECT_EQ(EncodeBatchFile("a.com\nb.com"), "a.com\r\nb.com\r\n");
}

TEST(BatchFileTest, WritesCrLfAfterEveryLineAndReadsTheSameLinesBack) {
  TempDir dir;
  const std::string path = dir.file("list.txt");
  const std::string text = "http://a.com\n\nwww.b.de/M\xC3\xBCller\nlast";
  WriteBatchFile(path, text);
  EXPECT_EQ(ReadFile(path), "http://a.com\r\n\r\nwww.b.de/M\xC3\xBCller\r\nlast\r\n");
  EXPECT_EQ(ReadBatchFile(path).text, text);
  // An empty list gives an empty file, not a single CR LF.
  WriteBatchFile(path, "");
  EXPECT_EQ(ReadFile(path), "");
  EXPECT_EQ(ReadBatchFile(path).text, "");
  // A file read and written again keeps its bytes.
  const std::string utf16 = Utf16(u"http://a.com\r\nhttp://\u00e4.de\r\n", false);
  WriteFile(path, utf16);
  const BatchFileText file = ReadBatchFile(path);
  WriteBatchFile(path, file.text, file.form);
  EXPECT_EQ(ReadFile(path), utf16);
}

// A folder in which no file can be made, even by root (through the
// immutable flag where permissions do not stop root).
class LockedFolder {
 public:
  explicit LockedFolder(std::string path) : path_(std::move(path)) {
    // Mode 0500 takes away writing but keeps reading and searching, so the test can still read the
    // old file while the folder is locked.
    chmod(path_.c_str(), 0500);
    // For an ordinary user the mode is enough, and fd_ stays -1. Root still passes this check and
    // goes on to the immutable flag.
    if (access(path_.c_str(), W_OK) != 0) return;
    fd_ = open(path_.c_str(), O_RDONLY | O_DIRECTORY);
    int flags = 0;
    // The present flags are read first, so that setting them again changes only the immutable bit.
    // The call fails on file systems without such flags; immutable_ then stays false and locked()
    // tells the test.
    if (fd_ >= 0 && ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
      flags |= FS_IMMUTABLE_FL;
      immutable_ = ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0;
    }
  }
  ~LockedFolder() {
    // The flag has to go before the chmod below, which an immutable folder refuses even to root.
    // Left set, it would also keep the folder from being deleted.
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
  // Stays open as long as the object lives, since the destructor clears the flag through it.
  int fd_ = -1;
  bool immutable_ = false;
};

TEST(BatchFileTest, FailedWriteLeavesTheOldFileAsItWas) {
  TempDir dir;
  const std::string folder = dir.file("locked");
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  const std::string path = folder + "/list.txt";
  WriteFile(path, "old\r\n");
  // Made after the old file is in place, as nothing can be created in the folder from here on. It
  // is also declared after dir, so it is destroyed first and the folder is unlocked before the
  // TempDir goes.
  LockedFolder lock(folder);
  if (!lock.locked()) GTEST_SKIP() << "cannot make a folder unwritable here";
  try {
    WriteBatchFile(path, "new");
    ADD_FAILURE() << "write into a locked folder succeeded";
  } catch (const Error& error) {
    // The message has to name the file that was to be written, so the user can tell which one
    // failed.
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
  // The last line starts with a letter outside ASCII, so the set has to fold more than A to Z: C3
  // 84 and C3 A4 count as the same letter.
  CaselessLineSet set("http://A.com\nhttp://b.com\n\xC3\x84rger.de");
  EXPECT_TRUE(set.contains("HTTP://a.COM"));
  EXPECT_TRUE(set.contains("\xC3\xA4RGER.DE"));  // Ä and ä
  // Only letter case is ignored. A slash at the end makes a different line.
  EXPECT_FALSE(set.contains("http://a.com/"));
  // insert returns false for a line the set already holds in any letter case, and true when it
  // adds one.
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

// The result is only the piece to add behind the first argument, not the joined text. It starts
// with a break when the present text is not empty and does not end in one; with nothing to add it
// stays empty, without a break.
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
  // Two known addresses come last, one of them in other letter case, so the result must hold
  // exactly the million new ones and end with New999999.
  incoming += "HTTP://OLD7.COM http://old499999.com";
  const std::string fresh = NewAddresses(batch, incoming);
  // The lines are string views, so fresh is kept in a variable that outlives them.
  const auto lines = SplitLines(fresh);
  ASSERT_EQ(lines.size(), 1000000u);
  EXPECT_EQ(lines.front(), "http://www.New0.com");
  EXPECT_EQ(lines.back(), "http://www.New999999.com");
}

}  // namespace
}  // namespace vistrel

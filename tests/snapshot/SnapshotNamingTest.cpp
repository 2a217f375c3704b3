/*
 * Pins the names snapshot files get and the sizes thumbnails get, as tables of inputs with the
 * exact result wanted. The naming half follows a URL on its way to a file: a digest, a stripped
 * form of the URL or a running number, a cut to the file system's limit, and another base path for
 * a source image that would land on its thumbnail. Later cases compute their digests with MD5Hex
 * itself, so they lean on the first test, which holds literal ones. The geometry half uses neither
 * files nor settings.
 */
#include <gtest/gtest.h>

#include "settings/Settings.h"
#include "snapshot/CaptureGeometry.h"
#include "snapshot/SnapshotNaming.h"
#include "support/TempDir.h"

namespace vistrel {
namespace {

TEST(SnapshotNamingTest, MD5HexOfKnownTexts) {
  EXPECT_EQ(MD5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(MD5Hex("http://www.example.com/"), "f1777111f5d0f1c81ffa04de751128fa");
}

TEST(SnapshotNamingTest, UrlToFileNameRemovesTheSeparatorsCaseSensitively) {
  struct Case {
    const char* url;
    const char* name;
  } cases[] = {
      {"http://www.example.com/a/b?x=1&y=2", "www.example.comabx=1&y=2"},
      {"https://example.com/path", "httpsexample.compath"},
      {"HTTP://Example.com/", "HTTPExample.com"},
      {"ftp://files.example.com/pub", "ftpfiles.example.compub"},
      {"http://host/seg:ment", "hostsegment"},
      {"http://h/<a>*\"b\"'c'|#%\\d", "habc|#%d"},
  };
  for (const auto& c : cases) EXPECT_EQ(UrlToFileName(c.url), std::string(c.name)) << c.url;
}

TEST(SnapshotNamingTest, NamesTooLongForTheFileSystemAreCutAndCompletedWithTheMd5) {
  const std::string url = "http://example.com/" + std::string(300, 'p');
  // Taken from the URL, not from the cut name, so two long URLs with the same beginning still end
  // in different names.
  const std::string digest = MD5Hex(url);
  // Room is kept for the 9 bytes of "-full.jpg": 255 - 9 = 246 bytes pass unchanged, and a longer
  // name keeps 246 - 32 = 214 bytes before the 32 hex digits. With a limit of 100 that leaves 59.
  // In the last row the cut after byte 214 would split the character in bytes 214 and 215, so 213
  // remain.
  struct Case {
    std::string name;
    std::size_t limit;
    std::string fitted;
  } cases[] = {
      {"short", 255, "short"},
      {std::string(246, 'a'), 255, std::string(246, 'a')},  // fits with "-full.jpg"
      {std::string(247, 'a'), 255, std::string(214, 'a') + digest},
      {std::string(300, 'a'), 100, std::string(59, 'a') + digest},
      // A two-byte character is never cut in two.
      {std::string(213, 'a') + "\xc3\xa4" + std::string(40, 'b'), 255,
       std::string(213, 'a') + digest},
  };
  for (const Case& c : cases) {
    const std::string fitted = FitNameToLimit(c.name, url, c.limit);
    EXPECT_EQ(fitted, c.fitted) << c.name.size() << " bytes";
    EXPECT_LE(fitted.size() + kLongestNameEnding, c.limit);
  }
  ::vistrel::testing::TempDir dir;
  // Holds only where the temporary directory lies on a file system with names of 255 bytes.
  EXPECT_EQ(FileNameLimit(dir.path()), 255u);
  EXPECT_EQ(FileNameLimit(dir.path() + "/missing"), 255u) << "the common limit when unknown";
}

// Type 7 against 1 also gets "-full", so comparing the two numbers alone would not do.
TEST(SnapshotNamingTest, SourceOfTheThumbnailsTypeGoesBesideIt) {
  const struct {
    int source, thumb;
    const char* base;
  } cases[] = {{1, 1, "/d/n-full"},
               {0, 1, "/d/n"},
               {7, 1, "/d/n-full"},
               {2, 3, "/d/n"},
               {3, 3, "/d/n-full"}};
  for (const auto& c : cases) {
    EXPECT_EQ(SourceBasePath("/d/n", c.source, c.thumb), c.base) << c.source << " " << c.thumb;
  }
}

TEST(SnapshotNamingTest, SchemeChoosesTheName) {
  ::vistrel::testing::ConfigHome home;
  const std::string url = "http://example.com/x";
  struct Case {
    const char* scheme;
    std::string name;
  } cases[] = {{"md5", MD5Hex(url)},
               {"MD5", "example.comx"},
               {"string", "example.comx"},
               {"anything", "example.comx"}};
  // "md5" counts only in lower case; other texts fall back to the stripped URL instead of failing.
  for (const auto& c : cases) {
    Settings options;
    options.SetAutoName(c.scheme);
    EXPECT_EQ(SnapshotName(options, url), c.name) << c.scheme;
  }
}

TEST(SnapshotNamingTest, NumbersInAnyCaseUseAndAdvanceTheCounter) {
  ::vistrel::testing::ConfigHome home;
  Settings options;
  options.SetAutoName("numbers");
  EXPECT_EQ(SnapshotName(options, "http://a/"), "1");
  // The stored value is the next number to give out, not the last one given. The default of 0
  // cannot pass for it if nothing was stored.
  EXPECT_EQ(options.ReadInteger("State", "AutoNumber", 0), 2);
  options.SetAutoName("Numbers");
  EXPECT_EQ(SnapshotName(options, "http://a/"), "2");
  options.SetAutoName("NUMBERS");
  EXPECT_EQ(SnapshotName(options, "http://a/"), "3");
  EXPECT_EQ(options.ReadInteger("State", "AutoNumber", 0), 4);
}

TEST(CaptureGeometryTest, SourceLineAndFullHeightRounding) {
  EXPECT_EQ(SourceLine(FixedGeometry(800, 600, 320, 240)),
            "Source: 800x600 => Thumb: 320x240(Ratio: -1)");
  const auto tall = FullHeightGeometry(800, 600, 320, 1024, 3000);
  EXPECT_EQ(SourceLine(tall), "Source: 1024x3000 => Thumb: 320x937(Ratio: 3.2)");
  // Exact halves go to the even neighbour: 1001 / 2 = 500.5 gives 500, 1003 / 2 = 501.5 gives 502.
  EXPECT_EQ(FullHeightGeometry(640, 600, 320, 640, 1001).thumbHeight, 500);
  EXPECT_EQ(FullHeightGeometry(640, 600, 320, 640, 1003).thumbHeight, 502);
  // A page smaller than the browser window is raised to the window's 800x600, so the height is 600
  // / 2.5 = 240.
  const auto small = FullHeightGeometry(800, 600, 320, 300, 200);
  EXPECT_EQ(small.width, 800);
  EXPECT_EQ(small.height, 600);
  EXPECT_EQ(small.thumbHeight, 240);
}

TEST(CaptureGeometryTest, AThumbnailSideOfZeroFollowsTheCapturesProportions) {
  const struct {
    int browserWidth, browserHeight, thumbWidth, thumbHeight;
    int wantWidth, wantHeight;
  } cases[] = {
      {1024, 768, 200, 0, 200, 150},   // the height follows
      {800, 600, 0, 240, 320, 240},    // the width follows
      {800, 600, 400, 240, 400, 240},  // both given: as given, stretched
      {800, 600, 0, 0, 800, 600},      // neither: the capture's size
      {1000, 10, 3, 0, 3, 1},          // never below one pixel
      {801, 600, 100, 0, 100, 75},     // to the nearest pixel: 74.9
  };
  for (const auto& c : cases) {
    const CaptureGeometry g =
        FixedGeometry(c.browserWidth, c.browserHeight, c.thumbWidth, c.thumbHeight);
    EXPECT_EQ(g.thumbWidth, c.wantWidth) << c.browserWidth << "x" << c.browserHeight;
    EXPECT_EQ(g.thumbHeight, c.wantHeight) << c.browserWidth << "x" << c.browserHeight;
  }
  // A whole page with only a height: the width follows the page.
  const CaptureGeometry page = FullHeightGeometry(800, 600, 0, 800, 3000, 300);
  // 300 * 800 / 3000 = 80.
  EXPECT_EQ(page.thumbWidth, 80);
  EXPECT_EQ(page.thumbHeight, 300);
  const CaptureGeometry whole = FullHeightGeometry(800, 600, 0, 800, 3000, 0);
  EXPECT_EQ(whole.thumbWidth, 800);
  EXPECT_EQ(whole.thumbHeight, 3000);
}

}  // namespace
}  // namespace vistrel

/*
 * Runs the BMP, JPEG, PNG, GIF and WebP output on generated pictures and reads the results back to
 * compare pixels, headers and markers. PageLike supplies pictures of few colours and PhotoLike
 * pictures of many, which decides whether a test can ask for exact pixels or only for closeness.
 * The table kWriters puts four writers through the same checks of logging, failure and file names,
 * and FolderEntries shows what a write left behind. One test changes the file size limit and a
 * signal handler of the whole process, and has to restore both before anything else writes.
 */
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/AtomicWriteError.h"
#include "base/Error.h"
#include "image/ImageSizeError.h"
#include "image/ImageWriters.h"
#include "image/JpegEncoder.h"
#include "image/RowWriter.h"
#include "image/SaveByImageType.h"
#include "support/BitmapTesting.h"
#include "support/ImageFiles.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace vistrel {
namespace {

using namespace vistrel::testing;

struct Writer {
  const char* name;
  std::function<void(const Bitmap&, const std::string&)> save;
  // Includes the dot, as the tests append it directly to a name.
  const char* extension;
};

const std::vector<Writer> kWriters = {
    {"SaveBmp", SaveBmp, ".bmp"},
    {"SaveJpg", SaveJpg, ".jpg"},
    {"SavePng", SavePng, ".png"},
    {"SaveGif", SaveGif, ".gif"},
};

// A page-like picture: white ground, coloured boxes and dark strokes; fewer
// than 256 colours.
Bitmap PageLike(int width, int height, PixelFormat format = PixelFormat::Bgr24) {
  Bitmap bitmap(width, height, format);
  // Three or four bytes, so the same drawing serves both pixel formats.
  const int step = bitmap.bytesPerPixel();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = bitmap.row(y) + step * x;
      int b = 255, g = 255, r = 255;
      if (y < height / 5) b = 160, g = 90, r = 20;                         // header bar
      if (y > height / 3 && (x / 3 + y) % 7 == 0) b = 30, g = 30, r = 30;  // "text"
      // Comes last and so covers the strokes in the lower right quarter. Its blue takes eight
      // values, 40 to 180, which with white, header and stroke makes at most eleven colours.
      if (x > width / 2 && y > height / 2) b = 40 + (x % 8) * 20, g = 200, r = 60;
      p[0] = b, p[1] = g, p[2] = r;
      // Full opacity, so that dropping the alpha channel loses nothing.
      if (step == 4) p[3] = 255;
    }
  }
  return bitmap;
}

// Smooth colour gradients with a little noise: thousands of colours.
Bitmap PhotoLike(int width, int height) {
  Bitmap bitmap(width, height);
  // The fixed seed gives the same picture on each run, which keeps the closeness limits below
  // repeatable.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> noise(-3, 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = bitmap.row(y) + 3 * x;
      // Noise can push a value past the ends of the range: at x = 0 it may reach -3, which stored
      // in a byte without the clamp would become 253.
      p[0] = std::clamp(255 * x / width + noise(random), 0, 255);
      p[1] = std::clamp(255 * y / height + noise(random), 0, 255);
      p[2] = std::clamp(128 + 100 * (x - y) / (width + height) + noise(random), 0, 255);
    }
  }
  return bitmap;
}

// The names come in the order the system lists them, unsorted, so callers compare against at most
// one name. A folder that cannot be opened looks like an empty one.
std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  return names;
}

TEST(ImageWritersTest, EachLogsSaveThumbFirstAtLevel3) {
  TempDir dir;
  for (const Writer& w : kWriters) {
    SCOPED_TRACE(w.name);
    const std::string path = dir.file(std::string("a") + w.extension);
    {
      // Each capture has a block of its own, so one has ended before the next begins with another
      // level.
      LogCapture log(3);
      w.save(PageLike(8, 6), path);
      ASSERT_FALSE(log.lines().empty());
      // Only the first line is fixed here; a writer may log more after it.
      EXPECT_EQ(log.lines().front(), "Save Thumb: " + path);
    }
    {
      LogCapture log(2);
      w.save(PageLike(8, 6), path);
      EXPECT_TRUE(log.lines().empty());
    }
    {  // also when the write fails
      LogCapture log(3);
      const std::string missing = dir.file("missing/b") + w.extension;
      EXPECT_THROW(w.save(PageLike(8, 6), missing), Error);
      // The line is logged before the file is opened, so a failed write leaves exactly this one.
      EXPECT_EQ(log.lines(), std::vector<std::string>{"Save Thumb: " + missing});
    }
  }
}

TEST(ImageWritersTest, BmpKeepsTheBitmapsPixelFormat) {
  TempDir dir;
  for (PixelFormat format : {PixelFormat::Bgr24, PixelFormat::Bgra32}) {
    const Bitmap image = PageLike(5, 4, format);  // 15-byte rows need padding
    const std::string path = dir.file("image.bmp");
    SaveBmp(image, path);
    const BmpFile bmp = ReadBmp(path);
    SCOPED_TRACE(bmp.bitsPerPixel);
    EXPECT_EQ(bmp.bitsPerPixel, 8 * image.bytesPerPixel());
    EXPECT_EQ(bmp.compression, 0u);
    // The size stated in the header must agree with the bytes on disk, row padding included.
    EXPECT_EQ(bmp.fileSize, ReadFile(path).size());
    EXPECT_TRUE(SameBitmap(image, bmp.pixels));
  }
}

TEST(ImageWritersTest, JpegIsBaselineJfifAtQuality100) {
  TempDir dir;
  const Bitmap image = PhotoLike(64, 48);
  const std::string path = dir.file("image.jpg");
  SaveJpg(image, path);
  const JpegMarkers scan = ScanJpeg(path);
  EXPECT_EQ(scan.markers.front(), 0xE0) << "JFIF header first";
  EXPECT_NE(std::find(scan.markers.begin(), scan.markers.end(), 0xC0), scan.markers.end())
      << "baseline frame";
  EXPECT_EQ(std::find(scan.markers.begin(), scan.markers.end(), 0xC2), scan.markers.end())
      << "not progressive";
  // Quality 100 makes every quantiser step 1.
  ASSERT_FALSE(scan.quantisation.empty());
  // Compares with a list of ones of the same length, so a single larger step fails the test.
  EXPECT_EQ(scan.quantisation, std::vector<int>(scan.quantisation.size(), 1));
  const std::optional<Bitmap> decoded = ReadJpeg(path);
  ASSERT_TRUE(decoded);
  // Even with steps of 1, colour conversion and rounding change some values, so closeness is asked
  // for and not equality.
  EXPECT_GT(Psnr(image, *decoded), 38.0);
}

TEST(ImageWritersTest, PngRoundTripsExactly) {
  TempDir dir;
  for (PixelFormat format : {PixelFormat::Bgr24, PixelFormat::Bgra32}) {
    const Bitmap image = PageLike(13, 7, format);
    const std::string path = dir.file("image.png");
    SavePng(image, path);
    const std::optional<Bitmap> decoded = ReadPng(path);
    ASSERT_TRUE(decoded);
    Bitmap expected = image;
    // The decoded picture is compared in 24 bits, so the 32-bit case has to shed its alpha first.
    expected.convertTo(PixelFormat::Bgr24);
    EXPECT_TRUE(SameBitmap(expected, *decoded));
  }
}

TEST(ImageWritersTest, WebpDecodesCloseToTheImageAndItsQualityCounts) {
  TempDir dir;
  for (PixelFormat format : {PixelFormat::Bgr24, PixelFormat::Bgra32}) {
    const Bitmap image = PhotoLike(64, 48);
    Bitmap given = image;
    given.convertTo(format);
    // The path is given without an extension; index 4 selects WebP and adds ".webp", the name read
    // back below. The second round replaces the file of the first.
    SaveByImageType(given, dir.file("image"), 4, 95);
    const std::optional<Bitmap> decoded = ReadWebp(ReadFile(dir.file("image.webp")));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width(), 64);
    EXPECT_EQ(decoded->height(), 48);
    EXPECT_GT(Psnr(image, *decoded), 30.0);
  }
  const Bitmap photo = PhotoLike(64, 48);
  // The same photo must shrink at a lower quality, which shows that the argument reaches the
  // encoder.
  EXPECT_LT(EncodeWebp(photo, 10).size(), EncodeWebp(photo, 95).size());
}

TEST(ImageWritersTest, AnAnswerIsACompleteFileOfItsType) {
  const Bitmap image = PageLike(40, 30);
  const struct {
    int index;
    const char* type;
  } cases[] = {{0, "bmp"}, {1, "jpg"}, {2, "png"}, {3, "gif"}, {4, "webp"}};
  // Reads type and size from the encoded bytes themselves, so an index that led to the wrong
  // encoder would show up here.
  for (const auto& c : cases) {
    const std::vector<std::uint8_t> bytes = EncodeByImageType(image, c.index, 80);
    const ImageHeader header = HeaderOf(std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(header.type, c.type) << c.index;
    EXPECT_EQ(header.width, 40) << c.type;
    EXPECT_EQ(header.height, 30) << c.type;
  }
  EXPECT_EQ(ImageTypeExtension(4), ".webp");
}

TEST(ImageWritersTest, GifKeepsFewColoursExactlyAndManyRecognisably) {
  TempDir dir;
  const std::string path = dir.file("image.gif");

  const Bitmap page = PageLike(120, 90);
  SaveGif(page, path);
  std::optional<GifFile> gif = ReadGif(path);
  ASSERT_TRUE(gif);
  EXPECT_LE(gif->colours, 256);
  // The page's few colours all fit into a GIF palette, so no pixel may change.
  EXPECT_TRUE(SameBitmap(page, gif->pixels));

  const Bitmap photo = PhotoLike(160, 120);
  SaveGif(photo, path);
  gif = ReadGif(path);
  ASSERT_TRUE(gif);
  EXPECT_LE(gif->colours, 256);
  // Thousands of colours must be reduced to 256 at most, so only a lower limit on the likeness can
  // hold.
  EXPECT_GT(Psnr(photo, gif->pixels), 32.0);
}

TEST(ImageWritersTest, WriteIntoMissingFolderRaisesAndLeavesNothing) {
  TempDir dir;
  for (const Writer& w : kWriters) {
    SCOPED_TRACE(w.name);
    const std::string path = dir.file("missing/thumb") + w.extension;
    // Caught by hand, not with EXPECT_THROW, because the parts of the error are checked as well.
    try {
      w.save(PageLike(8, 6), path);
      ADD_FAILURE() << "no error";
    } catch (const AtomicWriteError& error) {
      // The path and the system's reason, for the interface to word.
      EXPECT_EQ(error.path(), path);
      EXPECT_EQ(error.reason(), std::strerror(ENOENT));
    }
    // Also shows that the writer did not create the missing folder.
    EXPECT_TRUE(FolderEntries(dir.path()).empty());
  }
}

// A size the format cannot hold is a typed error that keeps its parts, so
// that the interface can word it; nothing is written.
TEST(ImageWritersTest, SizesAFormatCannotHoldAreTypedErrorsWithTheirParts) {
  TempDir dir;
  using Problem = ImageSizeError::Problem;
  // The BMP case needs no pixels, because the size is refused on opening: 70000 rows of 210000
  // bytes make 14.7 billion bytes, while the file's 32-bit size field ends just below 4.3 billion.
  const struct {
    const char* what;
    std::function<void(const std::string&)> write;
    const char* file;  // empty: no file involved
    Problem problem;
    const char* format;
    int width, height;
    const char* message;
  } cases[] = {
      {"empty GIF", [](const std::string& path) { SaveGif(Bitmap(), path); }, "empty.gif",
       Problem::NoSizeOfFormat, "GIF", 0, 0, "Das Bild hat keine für GIF mögliche Größe: "},
      {"GIF wider than its 16 bits",
       [](const std::string& path) { SaveGif(Bitmap(kMaxGifSide + 1, 1), path); }, "wide.gif",
       Problem::NoSizeOfFormat, "GIF", kMaxGifSide + 1, 1,
       "Das Bild hat keine für GIF mögliche Größe: "},
      {"empty PNG", [](const std::string& path) { SavePng(Bitmap(), path); }, "empty.png",
       Problem::Empty, "PNG", 0, 0, "Ein leeres Bild kann nicht als PNG gespeichert werden"},
      {"empty JPEG", [](const std::string&) { EncodeJpeg(Bitmap(), 90); }, "", Problem::Empty,
       "JPEG", 0, 0, "Ein leeres Bild kann nicht als JPEG gespeichert werden"},
      {"BMP beyond 4 GB",
       [](const std::string& path) { OpenBmpRows(path, 70000, 70000, PixelFormat::Bgr24); },
       "huge.bmp", Problem::TooLargeForFile, "BMP", 70000, 70000,
       "Das Bild ist zu groß für eine BMP-Datei: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = *c.file ? dir.file(c.file) : "";
    try {
      c.write(path);
      ADD_FAILURE() << "no error";
    } catch (const ImageSizeError& error) {
      EXPECT_EQ(error.problem(), c.problem);
      EXPECT_EQ(error.format(), c.format);
      EXPECT_EQ(error.path(), path);
      EXPECT_EQ(error.width(), c.width);
      EXPECT_EQ(error.height(), c.height);
      // The German message names the file where there is one.
      EXPECT_EQ(error.what(), c.message + (c.problem == Problem::Empty ? "" : path));
    }
    // Checked after each case, so a file created before its size was refused would be noticed.
    EXPECT_TRUE(FolderEntries(dir.path()).empty());
  }
}

// A write that fails half-way (the file size limit stops it) keeps the
// earlier file and leaves no temporary file.
TEST(ImageWritersTest, FailedWriteKeepsTheEarlierFile) {
  TempDir dir;
  // As a BMP this takes 360,000 bytes of pixels, far over the limit of 2000 set below.
  const Bitmap big = PhotoLike(400, 300);
  for (const Writer& w : kWriters) {
    SCOPED_TRACE(w.name);
    const std::string path = dir.file(std::string("thumb") + w.extension);
    WriteFile(path, "earlier");
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    // Writing past the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets
    // the write fail with an error that the writer can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered. The hard one stays, so the old value can be restored without
    // special rights.
    small.rlim_cur = 2000;
    setrlimit(RLIMIT_FSIZE, &small);
    // An EXPECT and not an ASSERT: a failure must not leave the test before the limit and the
    // handler are restored.
    EXPECT_THROW(w.save(big, path), Error);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(ReadFile(path), "earlier");
    // The earlier file as the sole entry means that no temporary file stayed behind.
    EXPECT_EQ(FolderEntries(dir.path()),
              std::vector<std::string>{"thumb" + std::string(w.extension)});
    // Clears the folder, as the next writer's check expects its own file alone.
    std::remove(path.c_str());
  }
}

// The temporary file must not make a name that fits the file system too
// long: a name of the longest length the folder takes is written.
TEST(ImageWritersTest, ANameOfTheLongestLengthIsWritten) {
  TempDir dir;
  for (const Writer& w : kWriters) {
    SCOPED_TRACE(w.name);
    // File names may have 255 bytes on common Linux file systems: here 251 letters and a
    // four-character extension. A temporary name made by adding to this one would be too long to
    // create.
    const std::string name = std::string(255 - std::string(w.extension).size(), 'n') + w.extension;
    const std::string path = dir.file(name);
    EXPECT_NO_THROW(w.save(PageLike(8, 6), path));
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{name});
    std::remove(path.c_str());
  }
}

}  // namespace
}  // namespace vistrel

/*
 * Checks how a source bitmap becomes a thumbnail, both as the in-memory JPEG image and as a file
 * on disk, and what is logged on the way. The fixture makes one fixed source and a temporary
 * output path, and its helper calls CreateThumb while the log is captured at a chosen level. Pixel
 * results are compared with a direct ResampleBitmap call using the same filter and width, so the
 * tests pin the settings and the flow, not the filter arithmetic. Failures are checked from three
 * sides: the returned result, the log lines and the thumbnail held before the call.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "base/AtomicWriteError.h"
#include "image/ResampleBitmap.h"
#include "snapshot/CaptureGeometry.h"
#include "snapshot/CreateThumb.h"
#include "snapshot/StripOutput.h"
#include "support/BitmapTesting.h"
#include "support/ImageFiles.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace vistrel {
namespace {

using namespace vistrel::testing;

class CreateThumbTest : public ::testing::Test {
 protected:
  // What the thumbnail must be: the resize of the source with this filter.
  Bitmap Expected(FilterFunction filter, float width,
                  WeightNormalization normalization = WeightNormalization::DivideBySum) {
    // source_ is const and shared by all calls of a test, so each resize gets a copy of its own.
    Bitmap source = source_;
    Bitmap thumb(32, 24);
    ResampleBitmap(source, thumb, filter, width, normalization);
    return thumb;
  }
  // Returns the lines logged at this level or below and keeps only the file name of the result;
  // tests that need writeError call CreateThumb themselves.
  std::vector<std::string> Run(int loglevel, int width = 32, int height = 24) {
    LogCapture log(loglevel);
    Bitmap source = source_;
    written_ = CreateThumb(options_, thumbJpeg_, source, base_, width, height).file;
    return log.lines();
  }

  ConfigHome config_;
  TempDir dir_;
  Settings options_;
  JpegImage thumbJpeg_;
  // The fixed seed 42 makes the pixels repeatable, and noise lets a different filter or width show
  // in the result.
  const Bitmap source_ = RandomBitmap(80, 60, 42, PixelFormat::Bgra32);
  // Built from dir_, so it must stay declared after it: members are initialised in declaration
  // order.
  const std::string base_ = dir_.file("thumb");
  std::string written_;  // what the last Run reported as written
};

TEST_F(CreateThumbTest, DefaultsResizeWithTriangleAndWriteAQuality100Jpeg) {
  const std::vector<std::string> lines = Run(3);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Resize Filter: Triangle => 1");
  EXPECT_TRUE(lines[1].starts_with("Resizing Time: ") && lines[1].ends_with(" ms")) << lines[1];
  EXPECT_EQ(lines[2], "Save Thumb: " + base_ + ".jpg");
  EXPECT_TRUE(Run(2).empty()) << "the lines are at level 3";
  EXPECT_EQ(written_, base_ + ".jpg");

  EXPECT_TRUE(SameBitmap(Expected(TriangleFilter, 1.0f), thumbJpeg_.bitmap()));
  // The image in memory keeps quality 90 while the file is written at 100, which shows as
  // quantisation steps that are all 1.
  EXPECT_EQ(thumbJpeg_.quality(), 90);
  const std::vector<int> q = ScanJpeg(base_ + ".jpg").quantisation;
  ASSERT_FALSE(q.empty());
  EXPECT_EQ(q, std::vector<int>(q.size(), 1));
}

TEST_F(CreateThumbTest, TheWidthSettingWinsOverTheTablesWidth) {
  options_.SetFilterName("Lanczos3");
  options_.SetFilterWidth(1.0);
  EXPECT_EQ(Run(3).front(), "Resize Filter: Lanczos3 => 1");
  const Bitmap width1 = Expected(Lanczos3Filter, 1.0f);
  EXPECT_TRUE(SameBitmap(width1, thumbJpeg_.bitmap()));
  // Guards the check above: if widths 1 and 3 gave equal pixels, it could not tell which of them
  // was used.
  EXPECT_FALSE(SameBitmap(Expected(Lanczos3Filter, 3.0f), width1)) << "widths must matter";

  options_.SetFilterName("Bell");
  options_.SetFilterWidth(1.25);
  EXPECT_EQ(Run(3).front(), "Resize Filter: Bell => 1.25");
}

// Names are matched by case: "Lanczos3" is found, "lanczos3" is not. The 3x3 image put in
// beforehand differs in size from a 32x24 result, so a replaced thumbnail would be noticed.
TEST_F(CreateThumbTest, UnknownFilterNameIsLoggedAndNothingElseHappens) {
  Bitmap previous = RandomBitmap(3, 3, 1);
  thumbJpeg_.assign(previous);
  options_.SetFilterName("lanczos3");
  EXPECT_EQ(Run(1), std::vector<std::string>{"lanczos3 not found"});
  EXPECT_EQ(written_, "");
  EXPECT_TRUE(Run(0).empty()) << "the line is at level 1";
  EXPECT_TRUE(SameBitmap(previous, thumbJpeg_.bitmap()));
  EXPECT_EQ(ReadFile(base_ + ".jpg"), "");
}

TEST_F(CreateThumbTest, ImageTypeSelectsTheWriter) {
  options_.SetThumbImageType("bmp");
  EXPECT_EQ(Run(3).back(), "Save Thumb: " + base_ + ".bmp");
  EXPECT_EQ(written_, base_ + ".bmp");
  const BmpFile bmp = ReadBmp(base_ + ".bmp");
  // The source has 32 bits per pixel, but the file is written with 24.
  EXPECT_EQ(bmp.bitsPerPixel, 24);
  EXPECT_TRUE(SameBitmap(thumbJpeg_.bitmap(), bmp.pixels));

  options_.SetThumbImageType("png");
  Run(3);
  EXPECT_EQ(written_, base_ + ".png");
  const std::optional<Bitmap> png = ReadPng(base_ + ".png");
  ASSERT_TRUE(png);
  EXPECT_TRUE(SameBitmap(thumbJpeg_.bitmap(), *png));

  options_.SetThumbImageType("gif");
  Run(3);
  EXPECT_EQ(written_, base_ + ".gif");
  const std::optional<GifFile> gif = ReadGif(base_ + ".gif");
  ASSERT_TRUE(gif);
  // Only the size is compared: a GIF palette holds at most 256 colours, and 32 x 24 = 768 noisy
  // pixels can need more.
  EXPECT_EQ(gif->pixels.width(), 32);
  EXPECT_EQ(gif->pixels.height(), 24);
}

TEST_F(CreateThumbTest, FailedWriteIsReportedWithPathAndReasonAndStillUpdatesTheThumbnail) {
  LogCapture log(3);
  Bitmap source = source_;
  // The directory "missing" is never created, so opening the file fails with ENOENT while the
  // resize before it succeeds.
  const std::string base = dir_.file("missing/thumb");
  ThumbResult result;
  EXPECT_NO_THROW(result = CreateThumb(options_, thumbJpeg_, source, base, 32, 24));
  EXPECT_EQ(result.file, "") << "nothing was written";
  EXPECT_TRUE(SameBitmap(Expected(TriangleFilter, 1.0f), thumbJpeg_.bitmap()));
  const std::vector<std::string> lines = log.lines();
  ASSERT_GE(lines.size(), 2u);
  // The save line is logged before the write is tried, so it stands second to last even when the
  // write fails.
  EXPECT_EQ(lines[lines.size() - 2], "Save Thumb: " + base + ".jpg");
  // The failure follows, naming the path and the system's reason.
  EXPECT_EQ(lines.back(), result.writeError);
  EXPECT_NE(result.writeError.find(base + ".jpg"), std::string::npos) << result.writeError;
  EXPECT_NE(result.writeError.find(g_strerror(ENOENT)), std::string::npos) << result.writeError;
  LogCapture levelOne(1);
  Bitmap again = source_;
  CreateThumb(options_, thumbJpeg_, again, base, 32, 24);
  EXPECT_EQ(levelOne.lines(), std::vector<std::string>{result.writeError}) << "at level 1";
}

// The failure is told in the words the program gives the log sink, so that
// it follows the interface's language.
TEST_F(CreateThumbTest, AFailedWriteIsWordedByTheSink) {
  LogCapture log(1);
  log.logger().setErrorWording([](const std::exception& e) -> std::optional<std::string> {
    if (const auto* write = dynamic_cast<const AtomicWriteError*>(&e)) {
      return "cannot write " + write->path() + " because " + write->reason();
    }
    // No wording for other kinds of error; only AtomicWriteError carries the path and reason used
    // here.
    return std::nullopt;
  });
  Bitmap source = source_;
  const std::string path = dir_.file("missing/thumb") + ".jpg";
  const ThumbResult result =
      CreateThumb(options_, thumbJpeg_, source, dir_.file("missing/thumb"), 32, 24);
  EXPECT_EQ(result.writeError, "cannot write " + path + " because " + g_strerror(ENOENT));
  // The log and the result must carry the same text, since the capture's caller may show either.
  EXPECT_EQ(log.lines(), std::vector<std::string>{result.writeError});
}

TEST_F(CreateThumbTest, FilterNormalizeChoosesTheWeights) {
  EXPECT_TRUE(options_.GetFilterNormalize()) << "on by default";
  Run(3);
  const Bitmap normalised = Expected(TriangleFilter, 1.0f, WeightNormalization::DivideBySum);
  EXPECT_TRUE(SameBitmap(normalised, thumbJpeg_.bitmap()));
  options_.SetFilterNormalize(false);
  EXPECT_FALSE(options_.GetFilterNormalize());
  Run(3);
  const Bitmap asFiltered = Expected(TriangleFilter, 1.0f, WeightNormalization::None);
  EXPECT_TRUE(SameBitmap(asFiltered, thumbJpeg_.bitmap()));
  // Without this, both comparisons could pass even if the setting were ignored.
  EXPECT_FALSE(SameBitmap(normalised, asFiltered)) << "the choice must matter";
}

TEST_F(CreateThumbTest, FailedResizeStoresAndWritesNothing) {
  Bitmap previous = RandomBitmap(3, 3, 1);
  thumbJpeg_.assign(previous);
  const std::vector<std::string> lines = Run(7, 32, 0);  // a thumbnail height of 0
  // The filter line comes before the resize and so still appears; even at level 7 no time or save
  // line follows the error.
  EXPECT_EQ(lines,
            (std::vector<std::string>{"Resize Filter: Triangle => 1", "Zielbitmap ohne Zeilen"}));
  EXPECT_EQ(written_, "");
  EXPECT_TRUE(SameBitmap(previous, thumbJpeg_.bitmap()));
  EXPECT_EQ(ReadFile(base_ + ".jpg"), "");
}

// A filter width of ten million would ask for gigabytes of weights: the
// resize refuses it, whichever way the capture is resized, and the log at
// level 1 says why.
TEST_F(CreateThumbTest, AHugeFilterWidthFailsWithItsErrorLogged) {
  options_.SetFilterWidth(10000000);
  Bitmap previous = RandomBitmap(3, 3, 1);
  thumbJpeg_.assign(previous);
  // The filter name is valid, so the lookup passes and the resize itself fails; its filter line
  // belongs to level 3 and stays hidden here.
  EXPECT_EQ(Run(1), std::vector<std::string>{"Filterbreite zu groß"});
  EXPECT_EQ(written_, "");
  EXPECT_TRUE(SameBitmap(previous, thumbJpeg_.bitmap()));
  EXPECT_EQ(ReadFile(base_ + ".jpg"), "");

  LogCapture log(1);
  // The second way takes the capture in strips. Here one strip holds the whole 80x60 source, and
  // FinishThumb reports the failure by returning false, leaving the earlier 3x3 image in place.
  StripOutput strips(options_, FixedGeometry(80, 60, 32, 24), base_);
  strips.Add(source_);
  EXPECT_FALSE(strips.FinishThumb(thumbJpeg_));
  EXPECT_EQ(log.lines(), std::vector<std::string>{"Filterbreite zu groß"});
  EXPECT_TRUE(SameBitmap(previous, thumbJpeg_.bitmap()));
}

}  // namespace
}  // namespace vistrel

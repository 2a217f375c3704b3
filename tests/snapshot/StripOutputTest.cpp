// What a capture's strips become, for a capture of one strip (one drawing)
// and one of several: the thumbnail is the resize of the whole capture, the
// files are those of the whole capture, and the lines come where the
// capture meets each output.
#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "base/AtomicWriteError.h"
#include "image/ResampleBitmap.h"
#include "image/SaveByImageType.h"
#include "snapshot/CaptureGeometry.h"
#include "snapshot/CaptureStrips.h"
#include "snapshot/StripOutput.h"
#include "support/BitmapTesting.h"
#include "support/ImageFiles.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace vistrel {
namespace {

using namespace vistrel::testing;

// With the 32x24 thumbnail used below, both directions shrink by the same 2.5.
constexpr int kWidth = 80;
constexpr int kHeight = 60;

// Rows [top, top + rows) of a bitmap.
Bitmap Rows(const Bitmap& from, int top, int rows) {
  // Same width and format as the source, so that a whole stride of bytes can be copied for each
  // row. Nothing here checks the range: top + rows must not exceed the source's height.
  Bitmap part(from.width(), rows, from.format());
  for (int y = 0; y < rows; ++y) std::copy_n(from.row(top + y), from.stride(), part.row(y));
  return part;
}

// "Resizing Time: N ms" with its number left out, so that lines compare.
std::vector<std::string> WithoutTimes(std::vector<std::string> lines) {
  for (std::string& line : lines) {
    if (line.starts_with("Resizing Time: ") && line.ends_with(" ms")) line = "Resizing Time";
  }
  return lines;
}

// Holds one capture and the settings, and plays the caller's part: Output() builds a StripOutput
// and feeds it, Finish() asks for the results. Tests change options_ before Output(), because with
// several strips the outputs already open while strips are being added.
class StripOutputTest : public ::testing::Test {
 protected:
  // An output for the capture in strips of stripRows (the whole capture
  // for kHeight), with every strip added.
  std::unique_ptr<StripOutput> Output(int stripRows, int thumbHeight = 24) {
    // The number of strips is told to the constructor before the first Add, and the loop below
    // must then add exactly that many, from the top down.
    const std::vector<CaptureStrip> strips = PlanStrips(kHeight, stripRows);
    // Set as given: a height the resize refuses must reach it.
    CaptureGeometry geometry = FixedGeometry(kWidth, kHeight, 32, 24);
    // FixedGeometry would turn a height of 0 into the proportional 60 * 32 / 80 = 24, and the
    // resize meant to fail would succeed.
    geometry.thumbHeight = thumbHeight;
    auto output = std::make_unique<StripOutput>(options_, geometry, base_, strips.size());
    for (const CaptureStrip& strip : strips) output->Add(Rows(capture_, strip.top, strip.rows));
    return output;
  }

  // The capture's order: without a source image the thumbnail first, then
  // the source image and the thumbnail's file.
  std::string Finish(StripOutput& output) {
    // The result of MakeThumbnail is ignored on purpose: after a failed resize WriteThumbnail is
    // still called and has to answer with an empty path.
    const bool first = !output.writesSource();
    if (first) output.MakeThumbnail(thumbJpeg_);
    output.WriteSource();
    if (!first) output.MakeThumbnail(thumbJpeg_);
    return output.WriteThumbnail();
  }

  // What the thumbnail must be: the resize of the whole capture.
  Bitmap Expected(FilterFunction filter, float width,
                  WeightNormalization normalization = WeightNormalization::DivideBySum) {
    // Calls the resize directly on the undivided capture, past StripOutput, so that the comparison
    // does not depend on how strips are handled.
    Bitmap thumb(32, 24);
    ResampleBitmap(capture_, thumb, filter, width, normalization);
    return thumb;
  }

  // Members are built in this order and destroyed in reverse: config_ stands before options_ and
  // so outlives it, and dir_ must come before base_, whose initializer calls it.
  ConfigHome config_;
  TempDir dir_;
  Settings options_;
  JpegImage thumbJpeg_;
  // Const because tests compare against it after the output is done. A picture of one colour would
  // hide a lost, doubled or shifted strip.
  const Bitmap capture_ = RandomBitmap(kWidth, kHeight, 42, PixelFormat::Bgra32);
  const std::string base_ = dir_.file("thumb");
};

// ---- the thumbnail -------------------------------------------------------------

struct ResizeCase {
  // Becomes part of the test's name, so it must be unique in its suite and hold only letters,
  // digits and underscores.
  const char* name;
  int stripRows;
  const char* filter;
  double width;
  bool normalize;
  // The function the name in filter must lead to; the expected picture is made with it, without
  // looking the name up.
  FilterFunction function;
  const char* filterLine;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// struct's raw bytes.
void PrintTo(const ResizeCase& c, std::ostream* out) { *out << c.name; }

class ResizeTest : public StripOutputTest, public ::testing::WithParamInterface<ResizeCase> {};

TEST_P(ResizeTest, TheThumbnailIsTheResizeOfTheWholeCaptureWithTheFilterSettings) {
  const ResizeCase& c = GetParam();
  options_.SetFilterName(c.filter);
  options_.SetFilterWidth(c.width);
  options_.SetFilterNormalize(c.normalize);
  const auto normalization =
      c.normalize ? WeightNormalization::DivideBySum : WeightNormalization::None;
  // The settings hold the width as a double while the resize takes a float, hence the cast.
  const Bitmap expected = Expected(c.function, static_cast<float>(c.width), normalization);
  // The settings must tell the cases apart.
  if (std::string(c.filter) != "Triangle" || c.width != 1.0 || !c.normalize) {
    // If a case gave the same picture as the plain Triangle filter of width 1, it would pass even
    // with its settings ignored. The cases that use just those values are left out, as they would
    // compare the picture with itself.
    EXPECT_FALSE(SameBitmap(Expected(TriangleFilter, 1.0f), expected));
  }
  LogCapture log(3);
  const std::string written = Finish(*Output(c.stripRows));
  // The width setting, not the table's default width for the filter.
  EXPECT_NE(std::find(log.lines().begin(), log.lines().end(), c.filterLine), log.lines().end());
  // Pixels are compared in memory only. JPEG is lossy, so the file below is checked for its name
  // and size.
  EXPECT_TRUE(SameBitmap(expected, thumbJpeg_.bitmap()));
  EXPECT_EQ(written, base_ + ".jpg");
  const std::optional<Bitmap> file = ReadJpeg(base_ + ".jpg");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->width(), 32);
  EXPECT_EQ(file->height(), 24);
}

// Strips of 25, 7 and 16 rows do not divide 60 evenly (60 = 2 * 25 + 10 = 8 * 7 + 4 = 3 * 16 +
// 12), so the strips cannot all be full ones. The expected lines also fix how a width is printed:
// 1.25 in full, 3.0 as "3".
INSTANTIATE_TEST_SUITE_P(
    Settings, ResizeTest,
    ::testing::Values(ResizeCase{"one_strip", kHeight, "Triangle", 1.0, true, TriangleFilter,
                                 "Resize Filter: Triangle => 1"},
                      ResizeCase{"strips", 25, "Triangle", 1.0, true, TriangleFilter,
                                 "Resize Filter: Triangle => 1"},
                      ResizeCase{"one_strip_width_setting", kHeight, "Lanczos3", 1.0, true,
                                 Lanczos3Filter, "Resize Filter: Lanczos3 => 1"},
                      ResizeCase{"strips_width_setting", 7, "Bell", 1.25, true, BellFilter,
                                 "Resize Filter: Bell => 1.25"},
                      ResizeCase{"one_strip_weights_as_given", kHeight, "Lanczos3", 3.0, false,
                                 Lanczos3Filter, "Resize Filter: Lanczos3 => 3"},
                      ResizeCase{"strips_weights_as_given", 16, "Triangle", 1.0, false,
                                 TriangleFilter, "Resize Filter: Triangle => 1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StripOutputTest, TheThumbnailIsAJpegOfQuality100AndKeptAtQuality90) {
  EXPECT_TRUE(options_.GetFilterNormalize()) << "weights divided by their sum by default";
  Finish(*Output(kHeight));
  EXPECT_EQ(thumbJpeg_.quality(), 90);
  const std::vector<int> q = ScanJpeg(base_ + ".jpg").quantisation;
  // Without this an empty table would equal the empty vector built below, and the check would
  // prove nothing.
  ASSERT_FALSE(q.empty());
  // In libjpeg's usual scaling quality 100 gives a factor of 200 - 2 * 100 = 0, and entries are
  // raised to at least 1, so a table of ones means quality 100.
  EXPECT_EQ(q, std::vector<int>(q.size(), 1));
}

TEST_F(StripOutputTest, TheThumbnailsImageTypeSelectsItsWriter) {
  options_.SetThumbImageType("bmp");
  {
    // The block ends this capture of the log before the other image types are written.
    LogCapture log(3);
    EXPECT_EQ(Finish(*Output(kHeight)), base_ + ".bmp");
    ASSERT_FALSE(log.lines().empty());
    EXPECT_EQ(log.lines().back(), "Save Thumb: " + base_ + ".bmp");
  }
  const BmpFile bmp = ReadBmp(base_ + ".bmp");
  EXPECT_EQ(bmp.bitsPerPixel, 24);
  // BMP and PNG lose nothing, so their pixels must equal the thumbnail in memory.
  EXPECT_TRUE(SameBitmap(thumbJpeg_.bitmap(), bmp.pixels));

  options_.SetThumbImageType("png");
  EXPECT_EQ(Finish(*Output(kHeight)), base_ + ".png");
  const std::optional<Bitmap> png = ReadPng(base_ + ".png");
  ASSERT_TRUE(png);
  EXPECT_TRUE(SameBitmap(thumbJpeg_.bitmap(), *png));

  options_.SetThumbImageType("gif");
  EXPECT_EQ(Finish(*Output(kHeight)), base_ + ".gif");
  const std::optional<GifFile> gif = ReadGif(base_ + ".gif");
  ASSERT_TRUE(gif);
  // Only the size is compared: a GIF colour table holds at most 256 colours, and 32 * 24 = 768
  // pixels can have more.
  EXPECT_EQ(gif->pixels.width(), 32);
  EXPECT_EQ(gif->pixels.height(), 24);
}

// ---- the source image ------------------------------------------------------------

struct SourceCase {
  const char* name;
  int stripRows;
  // Serves as the setting's value; the extension and the writer follow from its index.
  const char* type;
};
void PrintTo(const SourceCase& c, std::ostream* out) { *out << c.name; }

class SourceTest : public StripOutputTest, public ::testing::WithParamInterface<SourceCase> {};

// The reference file comes from SaveByImageType with the whole capture, and the two are compared
// byte by byte. Writing in strips must therefore leave no trace in the encoded data, whatever the
// image type and wherever one strip ends and the next begins.
TEST_P(SourceTest, TheSourceImageFileIsThatOfTheWholeCapture) {
  const SourceCase& c = GetParam();
  // Both settings must be in place before Output(): with several strips the source image is
  // already being written when Output() returns.
  options_.SetSaveSourceImage(true);
  options_.SetBrowserImageType(c.type);
  std::unique_ptr<StripOutput> output = Output(c.stripRows);
  EXPECT_TRUE(output->writesSource());
  Finish(*output);
  EXPECT_EQ(output->writeFailure(), "");
  const int index = options_.GetBrowserImageTypeIndex();
  SaveByImageType(capture_, dir_.file("expected"), index);
  const std::string expected = ReadFile(dir_.file("expected") + ImageTypeExtension(index));
  // Two empty contents would compare equal, so the reference has to hold something first.
  ASSERT_FALSE(expected.empty());
  // A jpg source lies beside the jpg thumbnail, not on it.
  const std::string path =
      base_ + (std::string(c.type) == "jpg" ? "-full" : "") + ImageTypeExtension(index);
  // EXPECT_TRUE with == rather than EXPECT_EQ, which would print both binary files on a mismatch.
  EXPECT_TRUE(ReadFile(path) == expected) << path;
  // One drawing is kept for the state; several strips are kept only as the file.
  const Bitmap kept = output->TakeCapture();
  if (c.stripRows >= kHeight) {
    EXPECT_TRUE(SameBitmap(capture_, kept));
  } else {
    EXPECT_TRUE(kept.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Types, SourceTest,
                         ::testing::Values(SourceCase{"one_strip_bmp", kHeight, "bmp"},
                                           SourceCase{"one_strip_png", kHeight, "png"},
                                           SourceCase{"one_strip_jpg", kHeight, "jpg"},
                                           SourceCase{"one_strip_gif", kHeight, "gif"},
                                           SourceCase{"strips_bmp", 25, "bmp"},
                                           SourceCase{"strips_png", 7, "png"},
                                           SourceCase{"strips_jpg", 25, "jpg"},
                                           SourceCase{"strips_gif", 33, "gif"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StripOutputTest, WithoutASourceImageOnlyTheThumbnailIsWrittenAndOneDrawingIsKept) {
  std::unique_ptr<StripOutput> output = Output(kHeight);
  EXPECT_FALSE(output->writesSource());
  Finish(*output);
  // The name a jpg source image would take beside a jpg thumbnail.
  EXPECT_FALSE(g_file_test((base_ + "-full.jpg").c_str(), G_FILE_TEST_EXISTS));
  EXPECT_TRUE(SameBitmap(capture_, output->TakeCapture()));
  // TakeCapture hands the bitmap over and leaves an empty one behind, so a caller that needs it
  // again must keep the first result.
  EXPECT_TRUE(output->TakeCapture().empty()) << "taken once";
}

// ---- the lines and their order -----------------------------------------------------

struct LinesCase {
  const char* name;
  int stripRows;
  bool source;
  // What is logged by the time every strip is in, and by the end.
  std::vector<std::string> whileAdding;
  // Only the lines that follow whileAdding, not the whole log; the test joins the two lists.
  std::vector<std::string> atTheEnd;
};
void PrintTo(const LinesCase& c, std::ostream* out) { *out << c.name; }

class LinesTest : public StripOutputTest, public ::testing::WithParamInterface<LinesCase> {
 protected:
  // With the test's base path in place of "{B}".
  std::vector<std::string> Named(std::vector<std::string> lines) const {
    for (std::string& line : lines) {
      // The temporary directory is known only at run time, hence the placeholder. Just the first
      // one in a line is replaced; 3 is the length of "{B}".
      if (const auto at = line.find("{B}"); at != std::string::npos) line.replace(at, 3, base_);
    }
    return lines;
  }
};

TEST_P(LinesTest, EachOutputLogsWhereTheCaptureMeetsIt) {
  const LinesCase& c = GetParam();
  options_.SetSaveSourceImage(c.source);
  // Set for the cases without a source image too: the type alone must not cause one to be written.
  options_.SetBrowserImageType("png");
  // Must exist before Output(), since with several strips the first lines are logged in there.
  LogCapture log(3);
  std::unique_ptr<StripOutput> output = Output(c.stripRows);
  // This check between adding and finishing is what tells the two kinds of capture apart; at the
  // end both have logged the same lines.
  EXPECT_EQ(WithoutTimes(log.lines()), Named(c.whileAdding));
  Finish(*output);
  std::vector<std::string> all = Named(c.whileAdding);
  for (const std::string& line : Named(c.atTheEnd)) all.push_back(line);
  EXPECT_EQ(WithoutTimes(log.lines()), all);
  // A second, complete capture with the same settings, now shown only up to level 2, where none of
  // its lines may appear.
  LogCapture below(2);
  Finish(*Output(c.stripRows));
  EXPECT_TRUE(below.lines().empty()) << "the lines are at level 3";
}

// A source image accounts for two lines, "Save Sourceimage" and then a "Save Thumb" with the
// source's own path. That second line is no sign of a finished thumbnail, which logs the .jpg path
// last.
INSTANTIATE_TEST_SUITE_P(Captures, LinesTest,
                         ::testing::Values(
                             // One drawing: nothing until the outputs are finished, and the
                             // source image before the resize begins.
                             LinesCase{"one_strip",
                                       kHeight,
                                       false,
                                       {},
                                       {"Resize Image ...", "Resize Filter: Triangle => 1",
                                        "Resizing Time", "Save Thumb: {B}.jpg"}},
                             LinesCase{"one_strip_with_source",
                                       kHeight,
                                       true,
                                       {},
                                       {"Save Sourceimage: {B}.png", "Save Thumb: {B}.png",
                                        "Resize Image ...", "Resize Filter: Triangle => 1",
                                        "Resizing Time", "Save Thumb: {B}.jpg"}},
                             // Several strips: the outputs open before the first.
                             LinesCase{"strips",
                                       25,
                                       false,
                                       {"Resize Image ...", "Resize Filter: Triangle => 1"},
                                       {"Resizing Time", "Save Thumb: {B}.jpg"}},
                             LinesCase{"strips_with_source",
                                       25,
                                       true,
                                       {"Save Sourceimage: {B}.png", "Save Thumb: {B}.png",
                                        "Resize Image ...", "Resize Filter: Triangle => 1"},
                                       {"Resizing Time", "Save Thumb: {B}.jpg"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- failures ----------------------------------------------------------------------

class FailureTest : public StripOutputTest, public ::testing::WithParamInterface<int> {};

// The parameter is the number of rows in a strip, so each failure is tried with one drawing and
// with several strips.
TEST_P(FailureTest, AnUnknownFilterIsLoggedAndNoThumbnailIsMade) {
  const Bitmap previous = RandomBitmap(3, 3, 1);
  // A picture from before, unlike the expected one in size, shows whether a failure overwrites or
  // empties the caller's image.
  thumbJpeg_.assign(previous);
  // Differs from the working name "Lanczos3" only in its first letter: filter names are matched by
  // case.
  options_.SetFilterName("lanczos3");
  LogCapture log(1);
  std::unique_ptr<StripOutput> output = Output(GetParam());
  EXPECT_FALSE(output->MakeThumbnail(thumbJpeg_));
  EXPECT_EQ(output->WriteThumbnail(), "");
  // One line in all, not one for each strip.
  EXPECT_EQ(log.lines(), std::vector<std::string>{"lanczos3 not found"});
  {
    LogCapture below(0);
    Output(GetParam())->MakeThumbnail(thumbJpeg_);
    EXPECT_TRUE(below.lines().empty()) << "the line is at level 1";
  }
  EXPECT_TRUE(SameBitmap(previous, thumbJpeg_.bitmap()));
  EXPECT_FALSE(g_file_test((base_ + ".jpg").c_str(), G_FILE_TEST_EXISTS));
}

TEST_P(FailureTest, AFailedResizeStoresAndWritesNothingAndSaysWhy) {
  const Bitmap previous = RandomBitmap(3, 3, 1);
  thumbJpeg_.assign(previous);
  // Level 7 lets more through than the level 3 of these lines, so the exact list below also rules
  // out a "Resizing Time" or "Save Thumb" after the error.
  LogCapture log(7);
  std::unique_ptr<StripOutput> output = Output(GetParam(), 0);  // a thumbnail height of 0
  EXPECT_FALSE(output->MakeThumbnail(thumbJpeg_));
  EXPECT_EQ(output->WriteThumbnail(), "");
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{"Resize Image ...", "Resize Filter: Triangle => 1",
                                      "Zielbitmap ohne Zeilen"}));
  // writeFailure speaks of files only; a failed resize shows in the false from MakeThumbnail and
  // in the log.
  EXPECT_EQ(output->writeFailure(), "");
  EXPECT_TRUE(SameBitmap(previous, thumbJpeg_.bitmap()));
  EXPECT_FALSE(g_file_test((base_ + ".jpg").c_str(), G_FILE_TEST_EXISTS));
}

// A filter width of ten million would ask for gigabytes of weights: the
// resize refuses it, however the capture comes, and the log at level 1 says
// why.
TEST_P(FailureTest, AHugeFilterWidthFailsWithItsErrorLogged) {
  const Bitmap previous = RandomBitmap(3, 3, 1);
  thumbJpeg_.assign(previous);
  options_.SetFilterWidth(10000000);
  LogCapture log(1);
  std::unique_ptr<StripOutput> output = Output(GetParam());
  // All strips were added before this call, so neither the constructor nor Add lets the error
  // escape as an exception. The caller learns of it from this result.
  EXPECT_FALSE(output->MakeThumbnail(thumbJpeg_));
  EXPECT_EQ(output->WriteThumbnail(), "");
  // The "Resize Image ..." lines belong to level 3 and do not show here; the error stands alone
  // and is compared word for word.
  EXPECT_EQ(log.lines(), std::vector<std::string>{"Filterbreite zu groß"});
  EXPECT_TRUE(SameBitmap(previous, thumbJpeg_.bitmap()));
  EXPECT_FALSE(g_file_test((base_ + ".jpg").c_str(), G_FILE_TEST_EXISTS));
}

// The failure is told in the words the program gives the log sink, so that
// it follows the interface's language.
TEST_P(FailureTest, AFailedWriteIsWordedByTheSink) {
  LogCapture log(1);
  log.logger().setErrorWording([](const std::exception& e) -> std::optional<std::string> {
    // The pointer form of dynamic_cast gives null for other exceptions, which the nullopt below
    // then declines to word.
    if (const auto* write = dynamic_cast<const AtomicWriteError*>(&e)) {
      return "cannot write " + write->path() + " because " + write->reason();
    }
    return std::nullopt;
  });
  // A folder that does not exist fails with ENOENT even for root, whom missing write permission
  // would not stop.
  const std::string base = dir_.file("missing/thumb");
  const std::vector<CaptureStrip> strips = PlanStrips(kHeight, GetParam());
  // Built by hand, because Output() would use base_, whose folder exists.
  StripOutput output(options_, FixedGeometry(kWidth, kHeight, 32, 24), base, strips.size());
  for (const CaptureStrip& strip : strips) output.Add(Rows(capture_, strip.top, strip.rows));
  EXPECT_EQ(Finish(output), "");
  const std::string expected =
      "cannot write " + base + ".jpg because " + std::string(g_strerror(ENOENT));
  EXPECT_EQ(log.lines(), std::vector<std::string>{expected});
  // The failure is kept in the same words as the logged line, so a caller can show it without
  // wording it again.
  EXPECT_EQ(output.writeFailure(), expected);
}

TEST_P(FailureTest, FilesThatCannotBeWrittenAreReportedAndTheThumbnailIsStillMade) {
  options_.SetSaveSourceImage(true);
  options_.SetBrowserImageType("png");
  const std::string base = dir_.file("missing/thumb");
  const std::vector<CaptureStrip> strips = PlanStrips(kHeight, GetParam());
  // Level 1 leaves out the progress lines, so that the count below is one of failures only.
  LogCapture log(1);
  StripOutput output(options_, FixedGeometry(kWidth, kHeight, 32, 24), base, strips.size());
  for (const CaptureStrip& strip : strips) output.Add(Rows(capture_, strip.top, strip.rows));
  EXPECT_EQ(Finish(output), "") << "nothing was written";
  // The failed source file comes before the resize in Finish(), and must not keep the thumbnail
  // from being made in memory.
  EXPECT_TRUE(SameBitmap(Expected(TriangleFilter, 1.0f), thumbJpeg_.bitmap()));
  // One line for each file, naming its path and the system's reason.
  ASSERT_EQ(log.lines().size(), 2u);
  const std::string reason = g_strerror(ENOENT);
  // The order is fixed: the source's .png fails first, the thumbnail's .jpg after it, because the
  // thumbnail is written last.
  for (const auto& [line, path] :
       {std::pair{log.lines()[0], base + ".png"}, {log.lines()[1], base + ".jpg"}}) {
    EXPECT_NE(line.find(path), std::string::npos) << line;
    EXPECT_NE(line.find(reason), std::string::npos) << line;
  }
  EXPECT_EQ(output.writeFailure(), log.lines()[1]) << "the last failure is the one to show";
}

INSTANTIATE_TEST_SUITE_P(Captures, FailureTest, ::testing::Values(kHeight, 25),
                         [](const auto& info) {
                           // The parameter is a bare int, so the name is derived from it; a third
                           // value would be called "strips" as well and clash with 25.
                           return std::string(info.param == kHeight ? "one_strip" : "strips");
                         });

}  // namespace
}  // namespace vistrel

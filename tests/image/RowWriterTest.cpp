// Images written strip by strip, and images taller than their format holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/Error.h"
#include "image/ImageWriters.h"
#include "image/RowWriter.h"
#include "image/SaveByImageType.h"
#include "support/BitmapTesting.h"
#include "support/ImageFiles.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace vistrel {
namespace {

using namespace vistrel::testing;

// The part gets the width and format of its source, because the copy moves one source stride into
// each row and counts on both bitmaps having the same stride. The caller keeps top + rows within
// the height of the source.
Bitmap Rows(const Bitmap& from, int top, int rows) {
  Bitmap part(from.width(), rows, from.format());
  for (int y = 0; y < rows; ++y) std::copy_n(from.row(top + y), from.stride(), part.row(y));
  return part;
}

struct StripCase {
  const char* name;
  int index;  // image type: 0 bmp, 2 png
  PixelFormat format;
  int stripRows;
};
// GoogleTest finds PrintTo by argument type, so a failure shows the name of the case and not its
// raw bytes.
void PrintTo(const StripCase& c, std::ostream* out) { *out << c.name; }

class RowWriterTest : public ::testing::TestWithParam<StripCase> {};

// The same bytes as the writer of the whole image, however the rows come.
TEST_P(RowWriterTest, StripsMakeTheFileOfTheWholeImage) {
  const StripCase& c = GetParam();
  TempDir dir;
  // 37 pixels of 24 bits take 111 bytes, which BMP pads to 112, so the comparison covers the
  // padding of the rows too.
  const Bitmap image = RandomBitmap(37, 53, 3, c.format);
  SaveByImageType(image, dir.file("whole"), c.index);
  std::unique_ptr<RowWriter> rows =
      OpenRowsByImageType(dir.file("strips"), c.index, image.width(), image.height(), c.format);
  // The last strip takes what is left: 53 rows in strips of 10 start at 0, 10, up to 50, and the
  // strip at 50 has 3 rows.
  for (int top = 0; top < image.height(); top += c.stripRows) {
    rows->Add(Rows(image, top, std::min(c.stripRows, image.height() - top)));
  }
  const std::string extension = ImageTypeExtension(c.index);
  // Nothing under the final name until the last row is in.
  EXPECT_FALSE(g_file_test(dir.file("strips" + extension).c_str(), G_FILE_TEST_EXISTS));
  rows->Finish();
  EXPECT_EQ(ReadFile(dir.file("strips" + extension)), ReadFile(dir.file("whole" + extension)));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, RowWriterTest,
    ::testing::Values(StripCase{"bmp_32bit_row_by_row", 0, PixelFormat::Bgra32, 1},
                      StripCase{"bmp_24bit_uneven", 0, PixelFormat::Bgr24, 10},
                      StripCase{"png_32bit_uneven", 2, PixelFormat::Bgra32, 10},
                      StripCase{"png_24bit_one_strip", 2, PixelFormat::Bgr24, 53}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RowWriterErrorsTest, AnUnfinishedOrOverfullImageLeavesNoFile) {
  TempDir dir;
  for (int index : {0, 2}) {
    SCOPED_TRACE(index);
    const std::string path = dir.file("image") + ImageTypeExtension(index);
    {
      // The writer lives in a block of its own, so the check below also covers what its destructor
      // does with an unfinished image.
      std::unique_ptr<RowWriter> rows =
          OpenRowsByImageType(dir.file("image"), index, 4, 4, PixelFormat::Bgr24);
      rows->Add(Bitmap(4, 3));
      // Three of the four rows are in, so two more would make five and Add throws. Finish then
      // throws as well, since the image was never completed.
      EXPECT_THROW(rows->Add(Bitmap(4, 2)), Error);
      EXPECT_THROW(rows->Finish(), Error);
    }
    EXPECT_FALSE(g_file_test(path.c_str(), G_FILE_TEST_EXISTS));
  }
}

struct CutCase {
  const char* name;
  int index;  // 1 jpg, 3 gif
  bool inStrips;
  int kept;  // the rows the format holds, as the README states them
};
void PrintTo(const CutCase& c, std::ostream* out) { *out << c.name; }

class CutToFormatTest : public ::testing::TestWithParam<CutCase> {};

// JPEG and GIF end at 65500 and 65535 rows: a taller image is written as
// its top part, and a level 1 line says so.
TEST_P(CutToFormatTest, ATallerImageIsWrittenCutWithALine) {
  const CutCase& c = GetParam();
  TempDir dir;
  // Above both limits: 1035 rows more than JPEG holds and 1000 more than GIF.
  constexpr int kHeight = 66535;
  const int kept = c.kept;
  // Grey above the cut, black below it.
  Bitmap image(2, kHeight);
  for (int y = 0; y < kept; ++y) std::fill_n(image.row(y), image.stride(), 128);
  const std::string path = dir.file("tall") + ImageTypeExtension(c.index);
  LogCapture log(1);
  if (c.inStrips) {
    std::unique_ptr<RowWriter> rows =
        OpenRowsByImageType(dir.file("tall"), c.index, 2, kHeight, PixelFormat::Bgr24);
    // The strip at 57344 crosses the cut: JPEG takes 8156 of its 8192 rows, GIF 8191. The last
    // strip starts at 65536 and lies wholly below the cut, yet Add and Finish have to accept it
    // without an error.
    for (int top = 0; top < kHeight; top += 8192) {
      rows->Add(Rows(image, top, std::min(8192, kHeight - top)));
    }
    rows->Finish();
  } else {
    SaveByImageType(image, dir.file("tall"), c.index);
  }
  const char* format = c.index == 3 ? "GIF" : "JPEG";
  // The whole list is compared, so a writer fed in strips must log the cut once and not again for
  // later strips.
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{path + ": 2x66535 is more than " + format +
                                      " holds; written as 2x" + std::to_string(kept)}));
  const std::optional<Bitmap> written =
      c.index == 3 ? std::optional<Bitmap>(ReadGif(path)->pixels) : ReadJpeg(path);
  ASSERT_TRUE(written);
  EXPECT_EQ(written->width(), 2);
  // An assertion that ends the test, since row(kept - 1) below needs that many rows.
  ASSERT_EQ(written->height(), kept);
  // Grey in the last row shows that the top part was kept; the bottom part would end in black. The
  // tolerance of 4 allows for the loss in JPEG.
  EXPECT_NEAR(written->row(kept - 1)[0], 128, 4);
}

INSTANTIATE_TEST_SUITE_P(Formats, CutToFormatTest,
                         ::testing::Values(CutCase{"jpg_whole", 1, false, 65500},
                                           CutCase{"jpg_in_strips", 1, true, 65500},
                                           CutCase{"gif_whole", 3, false, 65535},
                                           CutCase{"gif_in_strips", 3, true, 65535}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vistrel

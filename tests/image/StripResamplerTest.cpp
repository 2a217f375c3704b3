// A source resized strip by strip comes out as the same resize of the whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/Error.h"
#include "image/ResampleBitmap.h"
#include "image/StripResampler.h"
#include "support/BitmapTesting.h"

namespace vistrel {
namespace {

using testing::RandomBitmap;
using testing::SameBitmap;

// Rows [top, top + rows) of a bitmap, in its format.
Bitmap Rows(const Bitmap& from, int top, int rows) {
  Bitmap part(from.width(), rows, from.format());
  for (int y = 0; y < rows; ++y) {
    // Part and source share width and format, so a stride of one fits a row of the other.
    std::copy_n(from.row(top + y), from.stride(), part.row(y));
  }
  return part;
}

struct StripCase {
  const char* name;
  int width, height;
  int thumbWidth, thumbHeight;
  // Height of the strips passed to Add; the last one takes what is left.
  int stripRows;
  const char* filter;
  PixelFormat format;
  // Switches both vector paths of the tuning on or off together.
  bool avx2;
  // The default lets most cases leave it out; only the case for unscaled filter weights sets it.
  WeightNormalization normalization = WeightNormalization::DivideBySum;
};
void PrintTo(const StripCase& c, std::ostream* out) { *out << c.name; }

class StripResamplerTest : public ::testing::TestWithParam<StripCase> {};

TEST_P(StripResamplerTest, EqualsTheResizeOfTheWholeSource) {
  const StripCase& c = GetParam();
  const FilterEntry* entry = FindFilter(c.filter);
  // An unknown filter name gives null, and the entry is dereferenced below, so the test has to
  // stop here.
  ASSERT_NE(entry, nullptr);
  // One tuning serves both resizes, so a difference in the result can come only from the strips.
  const ResampleTuning tuning{.allowAvx2 = c.avx2, .allowAvx512 = c.avx2, .threads = 2};
  const Bitmap source = RandomBitmap(c.width, c.height, 7, c.format);

  // Made without the case's format, so 32-bit sources are also compared in the default format of a
  // Bitmap.
  Bitmap expected(c.thumbWidth, c.thumbHeight);
  ResampleBitmap(source, expected, entry->filter, entry->defaultWidth, c.normalization, tuning);

  StripResampler strips(c.width, c.height, c.thumbWidth, c.thumbHeight, entry->filter,
                        entry->defaultWidth, c.normalization, tuning);
  // For 95 rows in strips of 17 this adds five full strips, 85 rows, and then one of 10.
  for (int top = 0; top < c.height; top += c.stripRows) {
    strips.Add(Rows(source, top, std::min(c.stripRows, c.height - top)));
  }
  // The comparison has no tolerance: rounding that depended on where a strip ends would fail it.
  EXPECT_TRUE(SameBitmap(expected, strips.Finish()));
}

// Most cases shrink by 2.5, such as 90 rows to 36, and one enlarges by the same factor, 30 rows to
// 75. Strip heights run from a single row, where a result row needs several strips, to the whole
// source in one call.
INSTANTIATE_TEST_SUITE_P(
    Strips, StripResamplerTest,
    ::testing::Values(
        StripCase{"one_strip", 40, 90, 16, 36, 90, "Triangle", PixelFormat::Bgr24, false},
        StripCase{"row_by_row", 40, 90, 16, 36, 1, "Lanczos3", PixelFormat::Bgr24, false},
        StripCase{"uneven_strips_32bit", 40, 95, 16, 38, 17, "Mitchell", PixelFormat::Bgra32,
                  false},
        StripCase{"vector_path", 120, 400, 48, 160, 64, "Triangle", PixelFormat::Bgra32, true},
        StripCase{"enlarging", 10, 30, 25, 75, 7, "Bell", PixelFormat::Bgr24, true},
        StripCase{"weights_as_the_filter_gives_them", 40, 90, 16, 36, 11, "Lanczos3",
                  PixelFormat::Bgr24, false, WeightNormalization::None},
        // A page-like reduction: a strip is far taller than a filter window.
        StripCase{"tall_in_big_strips", 64, 3000, 26, 1219, 512, "Lanczos3", PixelFormat::Bgra32,
                  true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StripResamplerErrorsTest, RefusesWhatDoesNotFitAndUnfinishedSources) {
  const FilterEntry* entry = FindFilter("Triangle");
  // A side of zero is refused in the constructor, for the source here and for the result below.
  EXPECT_THROW(StripResampler(0, 10, 5, 5, entry->filter, 1, WeightNormalization::None), Error);
  EXPECT_THROW(StripResampler(10, 10, 5, 0, entry->filter, 1, WeightNormalization::None), Error);
  StripResampler strips(10, 10, 5, 5, entry->filter, 1, WeightNormalization::None);
  // The width must be that of the source, 10. A refused strip leaves the object usable, as the
  // next call relies on.
  EXPECT_THROW(strips.Add(Bitmap(9, 2)), Error);
  strips.Add(Bitmap(10, 6));
  // 6 + 5 rows would pass the height of 10. The strip is refused as a whole and not cut to the 4
  // rows that still fit.
  EXPECT_THROW(strips.Add(Bitmap(10, 5)), Error);
  // Neither refused strip was counted.
  EXPECT_EQ(strips.rowsAdded(), 6);
  // Only 6 of 10 rows are in, so there is no complete result to hand out.
  EXPECT_THROW(strips.Finish(), Error);
}

}  // namespace
}  // namespace vistrel

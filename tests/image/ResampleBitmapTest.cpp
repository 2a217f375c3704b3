#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/Error.h"
#include "image/ResampleBitmap.h"
#include "image/ResampleKernels.h"
#include "support/BitmapTesting.h"

namespace vistrel {
namespace {

using testing::GreyLevels;
using testing::GreyRow;
using testing::RandomBitmap;
using testing::SameBitmap;

const ResampleTuning kPlain{.allowAvx2 = false, .threads = 1};

constexpr auto kAsFiltered = WeightNormalization::None;
constexpr auto kNormalised = WeightNormalization::DivideBySum;

// The weights as the filters give them unless a test asks otherwise: most
// cases pin the exact unnormalised arithmetic.
Bitmap Resample(const Bitmap& source, int width, int height, FilterFunction filter,
                float filterWidth, const ResampleTuning& tuning = kPlain,
                WeightNormalization normalization = kAsFiltered) {
  Bitmap destination(width, height);
  ResampleBitmap(source, destination, filter, filterWidth, normalization, tuning);
  return destination;
}

TEST(ResampleBitmapTest, EqualSizeKeepsTheImageWithInterpolatingFilters) {
  const Bitmap image = RandomBitmap(9, 7, 1);
  for (const char* name : {"Box", "Triangle", "Hermite", "Lanczos3"}) {
    SCOPED_TRACE(name);
    const FilterEntry* entry = FindFilter(name);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(SameBitmap(image, Resample(image, 9, 7, entry->filter, entry->defaultWidth)));
  }
}

TEST(ResampleBitmapTest, EqualSizeBlursWithSmoothingFilters) {
  // One row keeps the vertical pass an identity (its taps all read row 0 and
  // add up to 1), so the row shows the filter's own coefficients.
  struct Case {
    const char* name;
    std::vector<int> expected;
  };
  const std::vector<Case> cases = {
      {"Bell", {0, 0, 30, 180, 30, 0, 0}},      // 0.125, 0.75, 0.125
      {"B-Spline", {0, 0, 40, 160, 40, 0, 0}},  // 1/6, 2/3, 1/6
      {"Mitchell", {0, 0, 13, 213, 13, 0, 0}},  // 1/18, 8/9, 1/18
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FilterEntry* entry = FindFilter(c.name);
    const Bitmap out =
        Resample(GreyRow({0, 0, 0, 240, 0, 0, 0}), 7, 1, entry->filter, entry->defaultWidth);
    EXPECT_EQ(GreyLevels(out), c.expected);
  }
}

TEST(ResampleBitmapTest, OneRowCases) {
  struct Case {
    const char* what;
    std::vector<int> source;
    int width;
    FilterFunction filter;
    float filterWidth;
    std::vector<int> expected;
  };
  const std::vector<Case> cases = {
      {"Triangle enlarging interpolates linearly",
       {0, 200},
       5,
       TriangleFilter,
       1.0f,
       {0, 50, 100, 150, 200}},
      {"Box at an exact halfway centre takes the lower index",
       {10, 250},
       3,
       BoxFilter,
       0.5f,
       {10, 10, 250}},
      // Centres 0, .25, .5, .75, 1: the middle window is empty, the others
      // hold one position each.
      {"negative width leaves black where nothing contributes",
       {100, 200},
       5,
       TriangleFilter,
       -0.6f,
       {100, 75, 0, 150, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bitmap out = Resample(GreyRow(c.source), c.width, 1, c.filter, c.filterWidth);
    EXPECT_EQ(GreyLevels(out), c.expected);
  }
}

TEST(ResampleBitmapTest, UnnormalisedWeightsBrightenDarkenAndCut) {
  // Column 0 shrinks with weight sum 1.03985, column 1 with 0.9609.
  const std::vector<int> brighter =
      GreyLevels(Resample(GreyRow(std::vector<int>(800, 200)), 320, 1, TriangleFilter, 1.0f));
  EXPECT_EQ(brighter[0], 208);
  EXPECT_EQ(brighter[1], 192);
  EXPECT_EQ(brighter[319], 208);
  const std::vector<int> cut =
      GreyLevels(Resample(GreyRow(std::vector<int>(800, 255)), 320, 1, TriangleFilter, 1.0f));
  EXPECT_EQ(cut[0], 255);
  EXPECT_EQ(cut[1], 245);
}

TEST(ResampleBitmapTest, ZeroWidthShrinkDarkens) {
  // Width 0 leaves one or two positions per window, weighted by 1/fscale.
  const std::vector<int> out =
      GreyLevels(Resample(GreyRow(std::vector<int>(10, 150)), 4, 1, TriangleFilter, 0.0f));
  EXPECT_EQ(out[0], 50);
  for (int level : out) EXPECT_LT(level, 150);
}

// Lanczos3 independently, in double.
double Lanczos3(double x) {
  const auto sinc = [](double u) {
    return u == 0 ? 1.0 : std::sin(std::numbers::pi * u) / (std::numbers::pi * u);
  };
  return std::fabs(x) < 3 ? sinc(x) * sinc(x / 3) : 0.0;
}

TEST(ResampleBitmapTest, OnePixelEnlargedIsItsColourTimesTheWeightSums) {
  Bitmap pixel(1, 1);
  pixel.row(0)[0] = 200;
  pixel.row(0)[1] = 100;
  pixel.row(0)[2] = 50;
  // Width 1 cuts Lanczos3 short, so off-grid centres no longer sum to 1.
  const Bitmap out = Resample(pixel, 3, 3, Lanczos3Filter, 1.0f);
  double sum = 0;  // centre 1/3, window -1 ... 2
  for (int j = -1; j <= 2; ++j) sum += Lanczos3(1.0 / 3 - j);
  ASSERT_LT(sum, 0.96);
  for (int c = 0; c < 3; ++c) {
    const int v = pixel.row(0)[c];
    EXPECT_NEAR(out.row(0)[c], v, 1) << "channel " << c;
    EXPECT_NEAR(out.row(0)[3 + c], v * sum, 1) << "channel " << c;
    EXPECT_NEAR(out.row(1)[3 + c], v * sum * sum, 1) << "channel " << c;
  }
}

// A 32-bit source, as the browser hands it over, is read where it lies: it
// stays as it was, its alpha is never read, and the result is the resize of
// its colour channels, in 24 bits, on every path.
TEST(ResampleBitmapTest, ReadsA32BitSourceInPlaceIgnoringAlpha) {
  const Bitmap source = RandomBitmap(21, 17, 2, PixelFormat::Bgra32);
  Bitmap colours = source;
  colours.convertTo(PixelFormat::Bgr24);
  Bitmap otherAlpha = source;
  for (int y = 0; y < otherAlpha.height(); ++y) {
    for (int x = 0; x < otherAlpha.width(); ++x) otherAlpha.row(y)[4 * x + 3] ^= 0x5a;
  }
  const Bitmap expected = Resample(colours, 8, 6, TriangleFilter, 1.0f);
  for (const ResampleTuning& tuning : {kPlain, ResampleTuning{}}) {
    SCOPED_TRACE(tuning.allowAvx2 ? "fast" : "plain");
    Bitmap destination(8, 6, PixelFormat::Bgra32);
    const Bitmap before = source;
    ResampleBitmap(source, destination, TriangleFilter, 1.0f, kAsFiltered, tuning);
    EXPECT_TRUE(SameBitmap(before, source));
    EXPECT_EQ(destination.format(), PixelFormat::Bgr24);
    EXPECT_TRUE(SameBitmap(expected, destination));
    EXPECT_TRUE(SameBitmap(expected, Resample(otherAlpha, 8, 6, TriangleFilter, 1.0f, tuning)));
  }
}

TEST(ResampleBitmapTest, Errors) {
  struct Case {
    const char* what;
    int sw, sh, dw, dh;
    const char* message;  // nullptr: any error
  };
  const std::vector<Case> cases = {
      {"empty source", 0, 0, 10, 10, "Source bitmap too small"},
      {"source without rows", 5, 0, 10, 10, "Source bitmap too small"},
      {"destination without rows", 5, 5, 10, 0, nullptr},
      {"one column from many", 800, 5, 1, 5, nullptr},
      {"one row from many", 5, 800, 5, 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bitmap source = RandomBitmap(c.sw, c.sh, 3);
    Bitmap destination = RandomBitmap(c.dw, c.dh, 4);
    const Bitmap before = destination;
    try {
      ResampleBitmap(source, destination, TriangleFilter, 1.0f, kNormalised);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      if (c.message) {
        EXPECT_EQ(std::string(e.what()), c.message);
      }
    }
    EXPECT_TRUE(SameBitmap(before, destination)) << "a failed resize wrote pixels";
  }
  // A one-pixel source is enlarged, not divided by zero.
  Bitmap one = RandomBitmap(1, 1, 5);
  Bitmap wide(1, 7);
  EXPECT_NO_THROW(ResampleBitmap(one, wide, TriangleFilter, 1.0f, kNormalised));
}

// The fast paths (AVX-512 where the processor has it, AVX2, threads, small
// bands) must give the plain path's bytes, from
// 24-bit sources and from 32-bit ones (whose plain result is that of their
// colour channels alone).
TEST(ResampleBitmapTest, FastPathEqualsPlainByteForByte) {
  if (!resample::HaveAvx2Fma()) GTEST_SKIP() << "no AVX2 and FMA on this processor";
  struct Size {
    int sw, sh, dw, dh;
  };
  const std::vector<Size> sizes = {
      {37, 29, 13, 11},    // shrinking, tails everywhere
      {83, 40, 29, 17},    // sixteen-pixel runs and a tail, two strips and a half
      {13, 11, 41, 37},    // enlarging
      {300, 260, 97, 71},  // large enough for threads
      {50, 3, 120, 9},     // fewer rows than a strip
      {1, 1, 11, 5},       // one pixel
      {16, 9, 5, 4},       // whole blocks of eight pixels, no tail
  };
  unsigned seed = 10;
  for (const WeightNormalization n : {kAsFiltered, kNormalised}) {
    for (const FilterEntry& entry : FilterTable) {
      for (float width : {static_cast<float>(entry.defaultWidth), 0.0f, -0.7f, 0.4f, 2.5f}) {
        for (const Size& s : sizes) {
          SCOPED_TRACE(std::string(entry.name) + " width " + std::to_string(width) + " " +
                       std::to_string(s.sw) + "x" + std::to_string(s.sh) + " -> " +
                       std::to_string(s.dw) + "x" + std::to_string(s.dh) +
                       (n == kNormalised ? " normalised" : ""));
          const Bitmap wide = RandomBitmap(s.sw, s.sh, ++seed, PixelFormat::Bgra32);
          Bitmap narrow = wide;
          narrow.convertTo(PixelFormat::Bgr24);
          const Bitmap plain = Resample(narrow, s.dw, s.dh, entry.filter, width, kPlain, n);
          for (const Bitmap* source : {static_cast<const Bitmap*>(&narrow), &wide}) {
            SCOPED_TRACE(source->bytesPerPixel() * 8);
            const auto same = [&](const ResampleTuning& tuning) {
              return SameBitmap(plain,
                                Resample(*source, s.dw, s.dh, entry.filter, width, tuning, n));
            };
            EXPECT_TRUE(same({.allowAvx2 = false, .threads = 1}));
            EXPECT_TRUE(same({.allowAvx2 = true, .threads = 1}));
            EXPECT_TRUE(same({.allowAvx2 = true, .threads = 3}));
            EXPECT_TRUE(same({.allowAvx2 = true, .allowAvx512 = false, .threads = 1}));
            EXPECT_TRUE(same({.allowAvx2 = true, .allowAvx512 = false, .threads = 3}));
            EXPECT_TRUE(same({.allowAvx2 = false, .threads = 3}));
            // Bands of a few rows, which share image rows at their edges.
            for (const bool vectors : {false, true}) {
              EXPECT_TRUE(same({.allowAvx2 = vectors, .threads = 2, .bandBytes = 3LL * s.dw * 5}));
            }
          }
        }
      }
    }
  }
}

// A flat image, with a colour per channel.
Bitmap Flat(int width, int height, std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
  Bitmap flat(width, height);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* p = flat.row(y);
    for (int x = 0; x < width; ++x, p += 3) {
      p[0] = blue;
      p[1] = green;
      p[2] = red;
    }
  }
  return flat;
}

// The lowest and highest value of any channel.
std::pair<int, int> Range(const Bitmap& image) {
  int low = 255, high = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (std::size_t k = 0; k < image.stride(); ++k) {
      low = std::min<int>(low, image.row(y)[k]);
      high = std::max<int>(high, image.row(y)[k]);
    }
  }
  return {low, high};
}

TEST(ResampleBitmapTest, NormalisedWeightsKeepAFlatColourExactlyFlat) {
  struct Size {
    int sw, sh, dw, dh;
  };
  const std::vector<Size> sizes = {
      {800, 600, 320, 240},                        // the default capture and thumbnail
      {1024, 3000, 320, 937}, {333, 97, 100, 41},  // shrinking by odd factors
      {40, 30, 321, 239},                          // enlarging
      {64, 48, 64, 48},                            // equal size
      {1, 1, 9, 4},
  };
  for (const FilterEntry& entry : FilterTable) {
    for (const Size& s : sizes) {
      for (const auto& [blue, green, red] : {std::tuple{200, 200, 200}, std::tuple{255, 255, 255},
                                             std::tuple{0, 128, 255}, std::tuple{1, 17, 254}}) {
        SCOPED_TRACE(std::string(entry.name) + " " + std::to_string(s.sw) + "x" +
                     std::to_string(s.sh) + " -> " + std::to_string(s.dw) + "x" +
                     std::to_string(s.dh) + " colour " + std::to_string(blue) + "," +
                     std::to_string(green) + "," + std::to_string(red));
        const Bitmap out = Resample(Flat(s.sw, s.sh, blue, green, red), s.dw, s.dh, entry.filter,
                                    static_cast<float>(entry.defaultWidth), kPlain, kNormalised);
        EXPECT_TRUE(SameBitmap(Flat(s.dw, s.dh, blue, green, red), out));
      }
    }
  }
}

// What normalisation is for: the filters' own weights brighten and darken
// each line of a flat page by its own factor.
TEST(ResampleBitmapTest, UnnormalisedWeightsDrawAGridOnAFlatColour) {
  struct Case {
    const char* filter;
    int level;
    int low, high;
  };
  const std::vector<Case> cases = {
      {"Triangle", 200, 185, 216},
      {"Box", 200, 128, 255},
      {"Lanczos3", 200, 198, 198},
      {"Triangle", 255, 235, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.filter) + " on " + std::to_string(c.level));
    const FilterEntry* entry = FindFilter(c.filter);
    const auto level = static_cast<std::uint8_t>(c.level);
    const Bitmap flat = Flat(800, 600, level, level, level);
    const Bitmap plain = Resample(flat, 320, 240, entry->filter,
                                  static_cast<float>(entry->defaultWidth), kPlain, kAsFiltered);
    EXPECT_EQ(Range(plain), std::make_pair(c.low, c.high));
    const Bitmap normal = Resample(flat, 320, 240, entry->filter,
                                   static_cast<float>(entry->defaultWidth), kPlain, kNormalised);
    EXPECT_EQ(Range(normal), std::make_pair(c.level, c.level));
  }
}

}  // namespace
}  // namespace vistrel

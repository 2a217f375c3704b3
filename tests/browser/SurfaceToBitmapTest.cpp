/*
 * Checks that SurfaceToBitmap turns rows of 32-bit native-endian words into a Bgra32 bitmap with
 * straight alpha. Surface lays test words out in memory with a chosen stride and lends them as
 * SurfacePixels; PixelAt reads a pixel of the result back as a Bgra, which the assertions compare
 * and print. The tests go from single words through a picture with padded rows to sizes and
 * strides that must throw Error.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "base/Error.h"
#include "browser/SurfaceToBitmap.h"

namespace vistrel {
namespace {

// Rows of native-endian words, each row followed by `padding` bytes of a
// value no pixel has, as a surface with a wider stride leaves them.
struct Surface {
  // Each row must hold exactly `width` words, since the copy below takes the length from the row
  // and the stride from the width. Three pixels with 20 bytes of padding give a stride of 3 * 4 +
  // 20 = 32.
  Surface(int width, const std::vector<std::vector<std::uint32_t>>& rows, int padding = 0)
      : stride(width * 4 + padding), height(static_cast<int>(rows.size())), width(width) {
    bytes.assign(std::size_t(stride) * rows.size(), 0xab);
    for (std::size_t y = 0; y < rows.size(); ++y) {
      std::memcpy(bytes.data() + y * stride, rows[y].data(), rows[y].size() * 4);
    }
  }
  // Hands out a pointer into `bytes`, so the Surface must outlive the use of the result.
  SurfacePixels pixels(SurfaceAlpha alpha) const {
    return SurfacePixels{bytes.data(), stride, width, height, alpha};
  }
  std::vector<unsigned char> bytes;
  int stride, height, width;
};

struct Bgra {
  int blue, green, red, alpha;
  bool operator==(const Bgra&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Bgra& p) {
  return out << "bgra(" << p.blue << "," << p.green << "," << p.red << "," << p.alpha << ")";
}
// Steps four bytes a pixel, so it is right for 32-bit bitmaps alone.
Bgra PixelAt(const Bitmap& bitmap, int x, int y) {
  const std::uint8_t* p = bitmap.row(y) + 4 * x;
  return Bgra{p[0], p[1], p[2], p[3]};
}

struct PixelCase {
  const char* what;
  std::uint32_t word;
  SurfaceAlpha alpha;
  Bgra expected;
};

TEST(SurfaceToBitmapTest, EachWordBecomesBlueGreenRedAlphaWithStraightAlpha) {
  // Words read as alpha, red, green, blue from the top byte down. For 0x80402010 alpha is 128: red
  // 64 * 255 / 128 = 127.5 becomes 128, green 32 gives 63.75 and so 64, blue 16 gives 31.875 and
  // so 32.
  const PixelCase cases[] = {
      {"opaque premultiplied", 0xff102030, SurfaceAlpha::Premultiplied, {0x30, 0x20, 0x10, 255}},
      // The colours are divided by alpha again, rounded to the nearest.
      {"half alpha", 0x80402010, SurfaceAlpha::Premultiplied, {32, 64, 128, 128}},
      {"thirds", 0x03020100, SurfaceAlpha::Premultiplied, {0, 85, 170, 3}},
      {"full colour at low alpha", 0x10101010, SurfaceAlpha::Premultiplied, {255, 255, 255, 16}},
      // Nothing to divide by: a transparent pixel keeps its bytes.
      {"transparent", 0x00000000, SurfaceAlpha::Premultiplied, {0, 0, 0, 0}},
      {"transparent with colour", 0x00112233, SurfaceAlpha::Premultiplied, {0x33, 0x22, 0x11, 0}},
      // Without alpha the top byte means nothing and the colours stay.
      {"opaque surface", 0x12405060, SurfaceAlpha::Opaque, {0x60, 0x50, 0x40, 255}},
      {"opaque surface, top byte zero", 0x00405060, SurfaceAlpha::Opaque, {0x60, 0x50, 0x40, 255}},
  };
  for (const PixelCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Surface surface(1, {{c.word}});
    const Bitmap bitmap = SurfaceToBitmap(surface.pixels(c.alpha));
    EXPECT_EQ(bitmap.format(), PixelFormat::Bgra32);
    ASSERT_EQ(bitmap.width(), 1);
    ASSERT_EQ(bitmap.height(), 1);
    EXPECT_EQ(PixelAt(bitmap, 0, 0), c.expected);
  }
}

TEST(SurfaceToBitmapTest, RowPaddingIsSkippedAndEveryPixelKeepsItsPlace) {
  // The stride is 32 bytes for 12 bytes of pixels. A conversion that took rows as tightly packed
  // would read 0xab padding as the second row.
  const Surface surface(3,
                        {{0xff0000ff, 0xff00ff00, 0xffff0000},
                         {0xff010203, 0xff040506, 0xff070809},
                         {0xffffffff, 0xff000000, 0xff808080}},
                        /*padding=*/20);
  const Bitmap bitmap = SurfaceToBitmap(surface.pixels(SurfaceAlpha::Premultiplied));
  ASSERT_EQ(bitmap.width(), 3);
  ASSERT_EQ(bitmap.height(), 3);
  const Bgra expected[3][3] = {
      {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}},
      {{3, 2, 1, 255}, {6, 5, 4, 255}, {9, 8, 7, 255}},
      {{255, 255, 255, 255}, {0, 0, 0, 255}, {128, 128, 128, 255}},
  };
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(PixelAt(bitmap, x, y), expected[y][x]) << "at " << x << "," << y;
    }
  }
}

TEST(SurfaceToBitmapTest, SizesThatCannotBeCapturedAndShortRowsAreRefused) {
  const std::vector<unsigned char> bytes(64, 0);
  struct Case {
    int stride, width, height;
  };
  // No width, no height, a negative width, a width of 32768, and a stride of 12 where four pixels
  // need 16 bytes.
  const Case cases[] = {{16, 0, 1}, {16, 4, 0}, {16, -1, 1}, {16, 32768, 1}, {12, 4, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " stride " << c.stride);
    EXPECT_THROW(SurfaceToBitmap(SurfacePixels{bytes.data(), c.stride, c.width, c.height,
                                               SurfaceAlpha::Premultiplied}),
                 Error);
  }
}

}  // namespace
}  // namespace vistrel

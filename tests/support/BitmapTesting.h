/*
 * Builds small test images and compares them byte by byte. RandomBitmap and GreyRow make the
 * inputs, GreyLevels turns a row back into plain numbers, and SameBitmap gives a result for
 * EXPECT_TRUE that says where two images part.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <vector>

#include "image/Bitmap.h"

namespace vistrel::testing {

inline Bitmap RandomBitmap(int width, int height, unsigned seed,
                           PixelFormat format = PixelFormat::Bgr24) {
  Bitmap bitmap(width, height, format);
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int y = 0; y < height; ++y) {
    // Fills the whole stride, so a 32-bit bitmap gets random alpha too; the same seed and size
    // give the same bytes again.
    for (std::size_t k = 0; k < bitmap.stride(); ++k) bitmap.row(y)[k] = byte(random);
  }
  return bitmap;
}

// A one-row grey bitmap from a list of grey levels.
inline Bitmap GreyRow(const std::vector<int>& levels) {
  Bitmap bitmap(static_cast<int>(levels.size()), 1);
  for (std::size_t x = 0; x < levels.size(); ++x) {
    // The cast keeps the low eight bits, so levels must lie in 0 to 255; 256 would turn into 0.
    for (int c = 0; c < 3; ++c) bitmap.row(0)[3 * x + c] = static_cast<std::uint8_t>(levels[x]);
  }
  return bitmap;
}

// Reads the first channel only, which stands for the pixel only where all the colour channels are
// equal.
inline std::vector<int> GreyLevels(const Bitmap& bitmap, int y = 0) {
  std::vector<int> levels;
  for (int x = 0; x < bitmap.width(); ++x)
    levels.push_back(bitmap.row(y)[bitmap.bytesPerPixel() * x]);
  return levels;
}

// Equal size, format and bytes; on failure names the first differing pixel.
inline ::testing::AssertionResult SameBitmap(const Bitmap& expected, const Bitmap& actual) {
  // Must come first: the loops below index both bitmaps by the size of the expected one.
  if (expected.width() != actual.width() || expected.height() != actual.height() ||
      expected.format() != actual.format()) {
    return ::testing::AssertionFailure()
           << "size " << actual.width() << "x" << actual.height() << " format "
           << actual.bytesPerPixel() << ", expected " << expected.width() << "x"
           << expected.height() << " format " << expected.bytesPerPixel();
  }
  for (int y = 0; y < expected.height(); ++y) {
    for (std::size_t k = 0; k < expected.stride(); ++k) {
      if (expected.row(y)[k] != actual.row(y)[k]) {
        // With 3 bytes per pixel, byte 7 of a row is reported as pixel 2, channel 1.
        return ::testing::AssertionFailure()
               << "pixel (" << k / expected.bytesPerPixel() << ", " << y << ") channel "
               << k % expected.bytesPerPixel() << " is " << int(actual.row(y)[k]) << ", expected "
               << int(expected.row(y)[k]);
      }
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace vistrel::testing

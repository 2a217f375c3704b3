#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "image/Bitmap.h"

namespace vistrel {

// A bitmap as palette indices, row by row without padding.
struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<std::array<std::uint8_t, 3>> palette;  // red, green, blue
  std::vector<std::uint8_t> indices;
};

// Reduces a bitmap to at most maxColours (2 ... 256) colours. An image that
// has no more colours than that keeps them exactly; otherwise the palette
// comes from a variance-minimising median cut refined by k-means, and every
// pixel takes its nearest palette colour without dithering.
IndexedImage ReduceColours(const Bitmap& bitmap, int maxColours = 256);

}  // namespace vistrel

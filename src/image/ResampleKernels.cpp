/*
 * Computes both passes in scalar code, whose bytes the vector kernels must match: each pass sums
 * weighted bytes and rounds them, so the vertical pass starts from already rounded values.
 */
#include "image/ResampleKernels.h"

#include <cmath>

namespace vistrel::resample {

void HorizontalPlain(const Bitmap& from, Bitmap& to, const ContributionList& lists, int rowBegin,
                     int rowEnd, int toFirst) {
  const int width = to.width();
  const std::size_t step = static_cast<std::size_t>(from.bytesPerPixel());
  for (int y = rowBegin; y < rowEnd; ++y) {
    const std::uint8_t* in = from.row(y);
    // With toFirst 40, image row 42 lands in row 2 of the band.
    std::uint8_t* out = to.row(y - toFirst);
    for (int i = 0; i < width; ++i, out += 3) {
      float blue = 0.0f, green = 0.0f, red = 0.0f;
      for (const Contribution* c = lists.begin(i); c != lists.end(i); ++c) {
        const std::uint8_t* pixel = in + step * static_cast<std::size_t>(c->index);
        // fmaf rounds once per tap, as a vector FMA lane does; a separate multiply and add would
        // round twice and could change the byte.
        blue = std::fmaf(pixel[0], c->weight, blue);
        green = std::fmaf(pixel[1], c->weight, green);
        red = std::fmaf(pixel[2], c->weight, red);
      }
      out[0] = SumToByte(blue);
      out[1] = SumToByte(green);
      out[2] = SumToByte(red);
    }
  }
}

void VerticalPlain(const Bitmap& from, Bitmap& to, const ContributionList& lists, int rowBegin,
                   int rowEnd, int fromFirst) {
  // The channels are independent, so an output row is a flat run of bytes.
  const std::size_t bytes = to.stride();
  for (int i = rowBegin; i < rowEnd; ++i) {
    std::uint8_t* out = to.row(i);
    for (std::size_t k = 0; k < bytes; ++k) {
      float sum = 0.0f;
      // An empty list reads nothing and gives 0, so `from` may then have no rows.
      for (const Contribution* c = lists.begin(i); c != lists.end(i); ++c) {
        sum = std::fmaf(from.row(c->index - fromFirst)[k], c->weight, sum);
      }
      out[k] = SumToByte(sum);
    }
  }
}

}  // namespace vistrel::resample

#pragma once

#include <cmath>
#include <cstdint>

#include "image/Bitmap.h"
#include "image/ContributionList.h"

namespace vistrel::resample {

// Above 255 gives 255, from 0 on the nearest integer with halves to even,
// below 0 (and NaN) gives 0. Assumes the default rounding mode, as the vector
// conversions do.
inline std::uint8_t SumToByte(float sum) {
  if (sum > 255.0f) return 255;
  if (sum >= 0.0f) return static_cast<std::uint8_t>(std::nearbyint(sum));
  return 0;
}

// The two passes. Each output byte is the sum, in list order, of
// fmaf(value, weight, sum) from 0. The range arguments are the rows to
// compute, so that threads and bands can split a pass without changing any
// pixel's order of summation. The horizontal pass makes rows [rowBegin,
// rowEnd) of the image and stores row y at to.row(y - toFirst); the vertical
// pass makes rows [rowBegin, rowEnd) of `to` and finds source row j at
// from.row(j - fromFirst). The horizontal pass reads a 24- or 32-bit `from`
// (alpha is skipped); everything else is 24 bits.
void HorizontalPlain(const Bitmap& from, Bitmap& to, const ContributionList& lists, int rowBegin,
                     int rowEnd, int toFirst);
void VerticalPlain(const Bitmap& from, Bitmap& to, const ContributionList& lists, int rowBegin,
                   int rowEnd, int fromFirst);

// The same passes with AVX2 and FMA, byte for byte equal to the plain ones.
// Call them only when HaveAvx2Fma() is true.
bool HaveAvx2Fma();
void HorizontalAvx2(const Bitmap& from, Bitmap& to, const ContributionList& lists, int rowBegin,
                    int rowEnd, int toFirst);
void VerticalAvx2(const Bitmap& from, Bitmap& to, const ContributionList& lists, int rowBegin,
                  int rowEnd, int fromFirst);

// The same with AVX-512 on strips of sixteen rows, byte for byte equal again.
// Call them only when HaveAvx512() is true.
bool HaveAvx512();
void HorizontalAvx512(const Bitmap& from, Bitmap& to, const ContributionList& lists, int rowBegin,
                      int rowEnd, int toFirst);
void VerticalAvx512(const Bitmap& from, Bitmap& to, const ContributionList& lists, int rowBegin,
                    int rowEnd, int fromFirst);

}  // namespace vistrel::resample

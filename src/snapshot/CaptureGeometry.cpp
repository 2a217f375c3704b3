#include "snapshot/CaptureGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/NumberFormat.h"

namespace vistrel {

namespace {

// side * numerator / denominator to the nearest pixel, at least 1.
int Proportional(int side, int numerator, int denominator) {
  if (denominator <= 0) return side;
  const long long scaled =
      (2LL * side * numerator + denominator) / (2LL * static_cast<long long>(denominator));
  return static_cast<int>(std::clamp<long long>(scaled, 1, std::numeric_limits<int>::max()));
}

}  // namespace

CaptureGeometry FixedGeometry(int browserWidth, int browserHeight, int thumbWidth,
                              int thumbHeight) {
  if (thumbWidth == 0 && thumbHeight == 0) {
    thumbWidth = browserWidth;
    thumbHeight = browserHeight;
  } else if (thumbWidth == 0) {
    thumbWidth = Proportional(thumbHeight, browserWidth, browserHeight);
  } else if (thumbHeight == 0) {
    thumbHeight = Proportional(thumbWidth, browserHeight, browserWidth);
  }
  return {browserWidth, browserHeight, thumbWidth, thumbHeight, -1};
}

CaptureGeometry FullHeightGeometry(int browserWidth, int browserHeight, int thumbWidth,
                                   int scrollWidth, int scrollHeight, int thumbHeight) {
  CaptureGeometry g;
  g.width = scrollWidth > browserWidth ? scrollWidth : browserWidth;
  g.height = scrollHeight > browserHeight ? scrollHeight : browserHeight;
  if (g.height > kMaxCaptureHeight) {
    g.cutFromHeight = g.height;
    g.height = kMaxCaptureHeight;
  }
  if (thumbWidth == 0) {
    thumbWidth = thumbHeight == 0 ? g.width : Proportional(thumbHeight, g.width, g.height);
  }
  g.thumbWidth = thumbWidth;
  g.ratio = static_cast<double>(g.width) / static_cast<double>(thumbWidth);
  // The quotient is kept in extended precision: with the 64-bit ratio of
  // 1024 / 320, 3000 / ratio lies just below 937.5, which a double would
  // round up to exactly 937.5.
  const long double quotient = static_cast<long double>(g.height) / g.ratio;
  const long double rounded = std::nearbyint(quotient);  // to nearest, halves to even
  const long long height = rounded > static_cast<long double>(std::numeric_limits<int>::max())
                               ? std::numeric_limits<int>::max()
                               : static_cast<long long>(rounded);
  // Out-of-range heights only come from absurd pages; the resize then refuses them.
  g.thumbHeight = height > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                           : static_cast<int>(height);
  return g;
}

std::string SourceLine(const CaptureGeometry& g) {
  return "Source: " + std::to_string(g.width) + "x" + std::to_string(g.height) +
         " => Thumb: " + std::to_string(g.thumbWidth) + "x" + std::to_string(g.thumbHeight) +
         "(Ratio: " + FormatGeneral(g.ratio) + ")";
}

}  // namespace vistrel

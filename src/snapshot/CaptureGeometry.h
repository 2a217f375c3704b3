#pragma once

#include <string>

namespace vistrel {

// The tallest page a full-height capture takes; below it the page is cut.
// It bounds the time and the files of one capture (an 800 px wide source
// image of this height is 640 MB as a BMP).
inline constexpr int kMaxCaptureHeight = 200000;

// The sizes of one capture: the bitmap (w × v) and the thumbnail.
struct CaptureGeometry {
  int width = 0;
  int height = 0;
  int thumbWidth = 0;
  int thumbHeight = 0;
  double ratio = -1;  // capture width / thumbnail width in full-height mode
  // The page's own height when it was cut to kMaxCaptureHeight, else 0.
  int cutFromHeight = 0;
};

// Fixed mode: the configured sizes, whatever the page's proportions. A
// thumbnail side of 0 follows the capture's proportions from the other side
// (at least 1 px); both 0 keep the capture's size.
CaptureGeometry FixedGeometry(int browserWidth, int browserHeight, int thumbWidth, int thumbHeight);

// Full-height mode: the capture grows to the page's scroll size where that is
// larger than the browser size, down to at most kMaxCaptureHeight, and the
// thumbnail keeps its proportions, its height rounded half to even from the
// 64-bit ratio. A thumbnail width of 0 is worked out from thumbHeight the
// same way (both 0: the capture's width).
CaptureGeometry FullHeightGeometry(int browserWidth, int browserHeight, int thumbWidth,
                                   int scrollWidth, int scrollHeight, int thumbHeight = 0);

// "Source: 800x600 => Thumb: 320x240(Ratio: -1)"
std::string SourceLine(const CaptureGeometry& geometry);

}  // namespace vistrel

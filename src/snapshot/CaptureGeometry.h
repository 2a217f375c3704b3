#pragma once

#include <string>

namespace vistrel {

// The sizes of one capture: the bitmap (w × v) and the thumbnail.
struct CaptureGeometry {
  int width = 0;
  int height = 0;
  int thumbWidth = 0;
  int thumbHeight = 0;
  double ratio = -1;  // capture width / thumbnail width in full-height mode
};

// Fixed mode: the configured sizes, whatever the page's proportions.
CaptureGeometry FixedGeometry(int browserWidth, int browserHeight, int thumbWidth, int thumbHeight);

// Full-height mode: the capture grows to the page's scroll size where that is
// larger than the browser size, and the thumbnail keeps its proportions, its
// height rounded half to even from the 64-bit ratio.
CaptureGeometry FullHeightGeometry(int browserWidth, int browserHeight, int thumbWidth,
                                   int scrollWidth, int scrollHeight);

// "Source: 800x600 => Thumb: 320x240(Ratio: -1)"
std::string SourceLine(const CaptureGeometry& geometry);

}  // namespace vistrel

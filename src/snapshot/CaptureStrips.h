#pragma once

#include <vector>

namespace vistrel {

// The tallest view a full-height capture draws at once. A drawing cannot
// exceed 32767 px a side, and a lower one bounds what one drawing costs
// (800 px wide: 26 MB) however tall the page is.
inline constexpr int kStripHeight = 8192;

// One part of a tall capture: rows [top, top + rows) of the page.
struct CaptureStrip {
  int top = 0;
  int rows = 0;
  bool operator==(const CaptureStrip&) const = default;
};

// The view's height for a capture of this height: the whole page when it
// fits one strip, else one strip.
int StripViewHeight(int captureHeight);

// The strips of a capture, top-down, each at most viewHeight rows; together
// they cover every row exactly once. None for an empty capture.
std::vector<CaptureStrip> PlanStrips(int captureHeight, int viewHeight);

// Which rows of a drawing of a scrolled view belong to a strip: the view
// shows the page from row `shownTop` on (where the page could scroll to,
// which may fall short of the strip's top). The rows the drawing lacks are
// left out of [first, first + rows) and of [target, target + rows).
struct StripRows {
  int first = 0;   // row of the drawing
  int target = 0;  // row of the strip
  int rows = 0;
};
StripRows RowsOfDrawing(const CaptureStrip& strip, int shownTop, int viewHeight);

}  // namespace vistrel

/*
 * Splits a tall capture into strips and works out which rows of a scrolled drawing belong to each.
 */
#include "snapshot/CaptureStrips.h"

#include <algorithm>

namespace vistrel {

int StripViewHeight(int captureHeight) { return std::min(captureHeight, kStripHeight); }

std::vector<CaptureStrip> PlanStrips(int captureHeight, int viewHeight) {
  std::vector<CaptureStrip> strips;
  if (captureHeight <= 0 || viewHeight <= 0) return strips;
  for (int top = 0; top < captureHeight; top += viewHeight) {
    // The last strip takes the remainder: 20000 rows at 8192 give tops 0, 8192 and 16384, the last
    // with 3616 rows.
    strips.push_back({top, std::min(viewHeight, captureHeight - top)});
  }
  return strips;
}

StripRows RowsOfDrawing(const CaptureStrip& strip, int shownTop, int viewHeight) {
  // Page rows both in the strip and in the drawing.
  const long long begin = std::max<long long>(strip.top, shownTop);
  const long long end = std::min<long long>(static_cast<long long>(strip.top) + strip.rows,
                                            static_cast<long long>(shownTop) + viewHeight);
  if (end <= begin) return {0, 0, 0};
  // If that last strip is drawn from row 11808, first is 4576 and target 0.
  return {static_cast<int>(begin - shownTop), static_cast<int>(begin - strip.top),
          static_cast<int>(end - begin)};
}

}  // namespace vistrel

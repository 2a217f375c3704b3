/*
 * Reads the scrollbar setting, inverted, and supplies the overflow styles a capture applies.
 */
#include "snapshot/ScrollbarSuppression.h"

#include "settings/Settings.h"

namespace vistrel {

bool HidesScrollbars(Settings& options) { return !options.GetShowScrollBars(); }

OverflowStyles HiddenOverflow() { return {"hidden", "hidden", "hidden", "hidden"}; }

}  // namespace vistrel

#pragma once

#include "image/Bitmap.h"

namespace vistrel {

// Where a page stands in its view: the scroll offsets, the scrollable size
// and the part of it the view shows.
struct PageScroll {
  int x = 0;
  int y = 0;
  int scrollWidth = 0;
  int scrollHeight = 0;
};

// The engine's drawing of a page holds its content only; the classic
// scrollbars beside it are left out. This returns a width x height drawing
// with the content at its top left and, in the room left to its right and
// below it, the toolkit's own scrollbars for that scroll position, drawn
// as the view draws them. Needs GTK.
Bitmap WithScrollbars(const Bitmap& content, int width, int height, const PageScroll& scroll);

}  // namespace vistrel

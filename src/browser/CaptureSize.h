#pragma once

namespace vistrel {

// The largest side of a window or drawing surface. X windows and pixmaps and
// cairo surfaces stop here; a larger offscreen window makes the X server
// answer BadAlloc, which GDK turns into an abort of the whole program.
inline constexpr int kMaxCaptureSide = 32767;

// Throws vistrel::Error unless a width × height capture can be given to GTK
// and cairo: both sides in 1..kMaxCaptureSide, and the 32-bit pixels of the
// whole area addressable by cairo's int strides and offsets.
void CheckCaptureSize(int width, int height);

}  // namespace vistrel

#pragma once

#include "image/Bitmap.h"

namespace vistrel {

// How the top byte of a surface's pixel words is read.
enum class SurfaceAlpha {
  Premultiplied,  // alpha, with the colours already multiplied by it
  Opaque,         // unused; every pixel is opaque
};

// The pixels of a drawing surface, as a cairo image surface holds them: rows
// of native-endian 0xAARRGGBB words, `stride` bytes from one row to the next.
struct SurfacePixels {
  const unsigned char* data = nullptr;
  int stride = 0;
  int width = 0;
  int height = 0;
  SurfaceAlpha alpha = SurfaceAlpha::Premultiplied;
};

// A copy of the pixels as a Bitmap: bytes B, G, R, A with straight alpha.
// Throws vistrel::Error for a size CheckCaptureSize refuses or a stride
// shorter than a row, before anything is allocated or read.
Bitmap SurfaceToBitmap(const SurfacePixels& pixels);

}  // namespace vistrel

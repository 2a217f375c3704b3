/*
 * Copies a surface's native-endian pixel words into a Bgra32 bitmap row by row, turning
 * premultiplied colours into straight ones, once the size and stride have passed their checks.
 */
#include "browser/SurfaceToBitmap.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/Error.h"
#include "browser/CaptureSize.h"

namespace vistrel {

Bitmap SurfaceToBitmap(const SurfacePixels& pixels) {
  CheckCaptureSize(pixels.width, pixels.height);
  // Dividing the stride avoids the overflow that width * 4 could run into.
  if (pixels.stride / 4 < pixels.width) {
    throw Error("The browser view gave an image with rows shorter than its width");
  }
  Bitmap bitmap(pixels.width, pixels.height, PixelFormat::Bgra32);
  for (int y = 0; y < pixels.height; ++y) {
    const unsigned char* source = pixels.data + std::size_t(pixels.stride) * y;
    std::uint8_t* target = bitmap.row(y);
    for (int x = 0; x < pixels.width; ++x, source += 4, target += 4) {
      // Copied out, since a row need not be aligned for a word read.
      std::uint32_t pixel;
      std::memcpy(&pixel, source, sizeof pixel);
      const unsigned alpha = pixels.alpha == SurfaceAlpha::Opaque ? 255 : pixel >> 24;
      unsigned red = (pixel >> 16) & 0xff;
      unsigned green = (pixel >> 8) & 0xff;
      unsigned blue = pixel & 0xff;
      // Alpha 0 would divide by zero, and at 255 the colours are already straight. Otherwise half
      // of alpha is added to round: red 64 at alpha 128 gives (16320 + 64) / 128 = 128.
      if (alpha != 0 && alpha != 255) {
        red = (red * 255 + alpha / 2) / alpha;
        green = (green * 255 + alpha / 2) / alpha;
        blue = (blue * 255 + alpha / 2) / alpha;
      }
      target[0] = std::uint8_t(blue);
      target[1] = std::uint8_t(green);
      target[2] = std::uint8_t(red);
      target[3] = std::uint8_t(alpha);
    }
  }
  return bitmap;
}

}  // namespace vistrel

/*
 * Allocates and converts packed pixel storage. The constructor, setSize and convertTo all get
 * their byte count from ByteCount, which throws on a negative or overflowing size.
 */
#include "image/Bitmap.h"

#include <limits>

#include "base/Error.h"

namespace vistrel {

namespace {

std::size_t ByteCount(int width, int height, PixelFormat format) {
  if (width < 0 || height < 0) throw Error("Ungültige Bitmapgröße");
  const auto w = static_cast<std::size_t>(width);
  const auto h = static_cast<std::size_t>(height);
  const auto bpp = static_cast<std::size_t>(format);
  // Dividing the limit avoids the overflow being tested for; the zero check prevents a division by
  // zero.
  if (w != 0 && h > std::numeric_limits<std::size_t>::max() / w / bpp) {
    throw Error("Ungültige Bitmapgröße");
  }
  return w * h * bpp;
}

}  // namespace

Bitmap::Bitmap(int width, int height, PixelFormat format, Fill fill)
    : width_(width), height_(height), format_(format) {
  const std::size_t bytes = ByteCount(width, height, format);
  if (fill == Fill::Zero) {
    data_.assign(bytes, 0);
  } else {
    data_.resize(bytes);
  }
}

void Bitmap::setSize(int width, int height) {
  // Runs before the size fields change, so a rejected size leaves the bitmap as it was.
  data_.assign(ByteCount(width, height, format_), 0);
  width_ = width;
  height_ = height;
}

void Bitmap::convertTo(PixelFormat format) {
  if (format == format_) return;
  const std::size_t pixels = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
  // These bytes start unfilled, so the loop has to write every one, alpha included.
  decltype(data_) converted(ByteCount(width_, height_, format));
  const std::uint8_t* from = data_.data();
  std::uint8_t* to = converted.data();
  // Reads the old format, which is why format_ is updated only after the loop.
  const int fromStep = bytesPerPixel();
  const int toStep = static_cast<int>(format);
  for (std::size_t i = 0; i < pixels; ++i, from += fromStep, to += toStep) {
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
    if (toStep == 4) to[3] = 255;
  }
  data_ = std::move(converted);
  format_ = format;
}

}  // namespace vistrel

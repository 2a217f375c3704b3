#pragma once

#include <cstdint>
#include <vector>

#include "image/Bitmap.h"

namespace vistrel {

// A baseline JFIF image (4:2:0, accurate DCT) at quality 1 ... 100, of at
// most the first kMaxJpegSide rows (RowWriter.h): more do not fit.
// Throws vistrel::Error when the bitmap is empty or the encoder fails.
std::vector<std::uint8_t> EncodeJpeg(const Bitmap& bitmap, int quality);

}  // namespace vistrel

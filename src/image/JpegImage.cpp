/*
 * Limits the quality and encodes the held bitmap afresh on each call, keeping no JPEG bytes.
 */
#include "image/JpegImage.h"

#include <algorithm>

#include "base/AtomicFileWriter.h"
#include "image/JpegEncoder.h"

namespace vistrel {

void JpegImage::setQuality(int quality) { quality_ = std::clamp(quality, 1, 100); }

std::vector<std::uint8_t> JpegImage::encode() const { return EncodeJpeg(bitmap_, quality_); }

void JpegImage::saveToFile(const std::string& path) const {
  // Encoding comes first, so an empty bitmap throws before the writer is created.
  const std::vector<std::uint8_t> jpeg = encode();
  AtomicFileWriter file(path);
  file.write(jpeg.data(), jpeg.size());
  file.commit();
}

}  // namespace vistrel

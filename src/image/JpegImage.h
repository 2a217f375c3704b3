#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/Bitmap.h"

namespace vistrel {

// An image kept as a bitmap and a JPEG quality. Assigning a bitmap does not
// encode it: encoding happens when the image is saved or served, at the
// image's own quality, so a thumbnail nobody asks for costs no encoding.
class JpegImage {
 public:
  static constexpr int kDefaultQuality = 90;

  bool empty() const { return bitmap_.empty(); }
  const Bitmap& bitmap() const { return bitmap_; }
  void assign(const Bitmap& bitmap) { bitmap_ = bitmap; }
  void assign(Bitmap&& bitmap) { bitmap_ = std::move(bitmap); }
  void clear() { bitmap_ = Bitmap(); }

  int quality() const { return quality_; }
  // Clamped to 1 ... 100.
  void setQuality(int quality);

  // The JFIF bytes at the image's quality; throws vistrel::Error when empty.
  std::vector<std::uint8_t> encode() const;
  // Writes encode() to path through a temporary file.
  void saveToFile(const std::string& path) const;

 private:
  Bitmap bitmap_;
  int quality_ = kDefaultQuality;
};

}  // namespace vistrel

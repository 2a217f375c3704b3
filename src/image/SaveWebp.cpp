#include <webp/encode.h>

#include <algorithm>
#include <memory>

#include "base/AtomicFileWriter.h"
#include "base/Error.h"
#include "base/Log.h"
#include "image/ImageSizeError.h"
#include "image/ImageWriters.h"
#include "image/RowWriter.h"

namespace vistrel {

namespace {

constexpr int kDefaultWebpQuality = 90;

struct WebpFree {
  void operator()(std::uint8_t* data) const { WebPFree(data); }
};

}  // namespace

std::vector<std::uint8_t> EncodeWebp(const Bitmap& bitmap, int quality) {
  if (bitmap.empty() || bitmap.width() > kMaxWebpSide) {
    throw ImageSizeError(ImageSizeError::Problem::NoSizeOfFormat, "WebP", "", bitmap.width(),
                         bitmap.height());
  }
  const int rows = std::min(bitmap.height(), kMaxWebpSide);
  const float q = static_cast<float>(quality > 0 ? std::min(quality, 100) : kDefaultWebpQuality);
  std::uint8_t* out = nullptr;
  const int stride = static_cast<int>(bitmap.stride());
  // The encoder reads the rows as they are stored, blue first; a fourth
  // byte is taken for opacity, which a drawn page has everywhere.
  const std::size_t size =
      bitmap.format() == PixelFormat::Bgra32
          ? WebPEncodeBGRA(bitmap.data(), bitmap.width(), rows, stride, q, &out)
          : WebPEncodeBGR(bitmap.data(), bitmap.width(), rows, stride, q, &out);
  std::unique_ptr<std::uint8_t, WebpFree> owned(out);
  if (size == 0 || !out) throw Error("WebP: das Bild konnte nicht kodiert werden");
  return std::vector<std::uint8_t>(out, out + size);
}

void SaveWebp(const Bitmap& bitmap, const std::string& path, int quality) {
  Log("Save Thumb: " + path, 3);
  if (bitmap.empty() || bitmap.width() > kMaxWebpSide) {
    throw ImageSizeError(ImageSizeError::Problem::NoSizeOfFormat, "WebP", path, bitmap.width(),
                         bitmap.height());
  }
  if (bitmap.height() > kMaxWebpSide) {
    Log(CutToFormatText(path, "WebP", bitmap.width(), bitmap.height(), kMaxWebpSide), 1);
  }
  const std::vector<std::uint8_t> bytes = EncodeWebp(bitmap, quality);
  AtomicFileWriter file(path);
  file.write(bytes.data(), bytes.size());
  file.commit();
}

}  // namespace vistrel

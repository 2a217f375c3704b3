/*
 * Compresses a bitmap into JPEG bytes in memory through TurboJPEG, with the encoder handle and its
 * output buffer held by owners that release them on every exit, throws included.
 */
#include "image/JpegEncoder.h"

#include <turbojpeg.h>

#include <algorithm>
#include <memory>
#include <string>

#include "base/Error.h"
#include "image/ImageSizeError.h"
#include "image/RowWriter.h"

namespace vistrel {

namespace {

struct TjDestroy {
  void operator()(void* handle) const { tjDestroy(handle); }
};
struct TjFree {
  void operator()(unsigned char* buffer) const { tjFree(buffer); }
};

}  // namespace

std::vector<std::uint8_t> EncodeJpeg(const Bitmap& bitmap, int quality) {
  if (bitmap.empty()) {
    throw ImageSizeError(ImageSizeError::Problem::Empty, "JPEG", "", bitmap.width(),
                         bitmap.height());
  }
  std::unique_ptr<void, TjDestroy> encoder(tjInitCompress());
  if (!encoder) throw Error(std::string("JPEG: ") + tjGetErrorStr2(nullptr));
  // The fourth byte of a 32-bit pixel is skipped as padding, so alpha has no effect on the result.
  const int format = bitmap.format() == PixelFormat::Bgr24 ? TJPF_BGR : TJPF_BGRX;
  // Starting from null lets tjCompress2 allocate the buffer itself, which must then be released
  // with tjFree.
  unsigned char* raw = nullptr;
  unsigned long size = 0;
  // Rows are stored top-down, so the image cut to what JPEG holds is its
  // first rows.
  const int height = std::min(bitmap.height(), kMaxJpegSide);
  const int status =
      tjCompress2(encoder.get(), bitmap.data(), bitmap.width(), static_cast<int>(bitmap.stride()),
                  height, format, &raw, &size, TJSAMP_420, quality, TJFLAG_ACCURATEDCT);
  // Ownership is taken before the status check, so a buffer left by a failed call is freed when
  // the throw unwinds.
  std::unique_ptr<unsigned char, TjFree> owned(raw);
  if (status != 0) throw Error(std::string("JPEG: ") + tjGetErrorStr2(encoder.get()));
  return std::vector<std::uint8_t>(raw, raw + size);
}

}  // namespace vistrel

/*
 * Builds the whole JPEG in memory before opening the file, so a failed encoding touches nothing on
 * disk; an image higher than kMaxJpegSide is logged as cut.
 */
#include "base/AtomicFileWriter.h"
#include "base/Log.h"
#include "image/ImageWriters.h"
#include "image/JpegEncoder.h"
#include "image/RowWriter.h"

namespace vistrel {

void SaveJpg(const Bitmap& bitmap, const std::string& path) {
  Log("Save Thumb: " + path, 3);
  if (bitmap.height() > kMaxJpegSide) {
    Log(CutToFormatText(path, "JPEG", bitmap.width(), bitmap.height(), kMaxJpegSide), 1);
  }
  const std::vector<std::uint8_t> jpeg = EncodeJpeg(bitmap, 100);
  AtomicFileWriter file(path);
  file.write(jpeg.data(), jpeg.size());
  file.commit();
}

}  // namespace vistrel

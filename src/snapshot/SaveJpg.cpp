/*
 * Encodes the whole image in memory before the file writer exists, so an encoding that throws
 * never reaches the write.
 */
#include "app/Log.h"
#include "snapshot/AtomicFileWriter.h"
#include "snapshot/ImageWriters.h"
#include "snapshot/JpegEncoder.h"

namespace vistrel {

void SaveJpg(const Bitmap& bitmap, const std::string& path) {
  Log("Save Thumb: " + path, 3);
  const std::vector<std::uint8_t> jpeg = EncodeJpeg(bitmap, 100);
  AtomicFileWriter file(path);
  file.write(jpeg.data(), jpeg.size());
  file.commit();
}

}  // namespace vistrel

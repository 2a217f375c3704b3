#include <cstdint>
#include <limits>
#include <vector>

#include "base/AtomicFileWriter.h"
#include "base/Error.h"
#include "base/Log.h"
#include "image/ImageWriters.h"

namespace vistrel {

namespace {

void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(v & 0xff);
  out.push_back(v >> 8);
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back((v >> shift) & 0xff);
}

}  // namespace

void SaveBmp(const Bitmap& bitmap, const std::string& path) {
  Log("Save Thumb: " + path, 3);
  const int bytesPerPixel = bitmap.bytesPerPixel();
  // Rows are padded to four bytes and stored bottom-up.
  const std::uint64_t rowBytes = (static_cast<std::uint64_t>(bitmap.stride()) + 3) & ~3ULL;
  const std::uint64_t imageBytes = rowBytes * static_cast<std::uint64_t>(bitmap.height());
  constexpr std::uint32_t kHeaderBytes = 14 + 40;
  if (imageBytes + kHeaderBytes > std::numeric_limits<std::uint32_t>::max()) {
    throw Error("Das Bild ist zu groß für eine BMP-Datei: " + path);
  }

  std::vector<std::uint8_t> header;
  header.reserve(kHeaderBytes);
  header.push_back('B');
  header.push_back('M');
  Put32(header, kHeaderBytes + static_cast<std::uint32_t>(imageBytes));
  Put32(header, 0);
  Put32(header, kHeaderBytes);
  Put32(header, 40);  // BITMAPINFOHEADER
  Put32(header, static_cast<std::uint32_t>(bitmap.width()));
  Put32(header, static_cast<std::uint32_t>(bitmap.height()));  // positive: bottom-up
  Put16(header, 1);
  Put16(header, static_cast<std::uint16_t>(8 * bytesPerPixel));
  Put32(header, 0);  // BI_RGB
  Put32(header, static_cast<std::uint32_t>(imageBytes));
  Put32(header, 3780);  // 96 dpi
  Put32(header, 3780);
  Put32(header, 0);
  Put32(header, 0);

  AtomicFileWriter file(path);
  file.write(header.data(), header.size());
  const std::uint8_t padding[3] = {0, 0, 0};
  const std::size_t pad = rowBytes - bitmap.stride();
  for (int y = bitmap.height() - 1; y >= 0; --y) {
    file.write(bitmap.row(y), bitmap.stride());
    file.write(padding, pad);
  }
  file.commit();
}

}  // namespace vistrel

/*
 * Writes an uncompressed BMP file whose rows arrive top-down in strips. Opening a writer fixes the
 * size of the file and puts down its header; each strip is then placed by seeking, and the file is
 * committed only once the count of added rows equals the height. Saving a whole bitmap takes the
 * same path with a single strip.
 */
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

#include "base/AtomicFileWriter.h"
#include "base/Error.h"
#include "base/Log.h"
#include "image/ImageSizeError.h"
#include "image/ImageWriters.h"
#include "image/RowWriter.h"

namespace vistrel {

namespace {

// Both helpers put the low byte first, as BMP requires whatever the machine's own byte order:
// 0x1234 becomes 34 12.
void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(v & 0xff);
  out.push_back(v >> 8);
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back((v >> shift) & 0xff);
}

constexpr std::uint32_t kHeaderBytes = 14 + 40;

// Rows are stored bottom-up, each padded to four bytes. They arrive
// top-down, so each goes to its place in a file whose size is known from
// the start.
class BmpRows : public RowWriter {
 public:
  BmpRows(const std::string& path, int width, int height, PixelFormat format)
      : file_(path), width_(width), height_(height), format_(format) {
    const std::uint64_t stride =
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(format);
    // Rounds up to a multiple of four: 5 pixels of 3 bytes make 15, stored as 16.
    rowBytes_ = (stride + 3) & ~3ULL;
    const std::uint64_t imageBytes = rowBytes_ * static_cast<std::uint64_t>(height);
    // Summed in 64 bits, because the size fields of the header have 32 and the casts below would
    // silently cut a larger value. The throw comes before the header is written and destroys file_
    // uncommitted.
    if (imageBytes + kHeaderBytes > std::numeric_limits<std::uint32_t>::max()) {
      throw ImageSizeError(ImageSizeError::Problem::TooLargeForFile, "BMP", path, width, height);
    }
    std::vector<std::uint8_t> header;
    header.reserve(kHeaderBytes);
    header.push_back('B');
    header.push_back('M');
    Put32(header, kHeaderBytes + static_cast<std::uint32_t>(imageBytes));
    Put32(header, 0);
    Put32(header, kHeaderBytes);
    Put32(header, 40);  // BITMAPINFOHEADER
    Put32(header, static_cast<std::uint32_t>(width));
    Put32(header, static_cast<std::uint32_t>(height));  // positive: bottom-up
    Put16(header, 1);
    // The numeric value of the format is its bytes per pixel, which the stride above relies on
    // too: 3 gives 24 bits.
    Put16(header, static_cast<std::uint16_t>(8 * static_cast<int>(format)));
    Put32(header, 0);  // BI_RGB
    Put32(header, static_cast<std::uint32_t>(imageBytes));
    Put32(header, 3780);  // 96 dpi
    Put32(header, 3780);
    // No palette: zero colours used, zero important.
    Put32(header, 0);
    Put32(header, 0);
    file_.write(header.data(), header.size());
  }

  void Add(const Bitmap& rows) override {
    if (rows.width() != width_ || rows.format() != format_ || rows.height() > height_ - added_) {
      throw Error("BMP: Zeilen passen nicht zum Bild");
    }
    const std::uint8_t padding[3] = {0, 0, 0};
    // At most 3, the size of the padding array, as long as the stride of a strip is its bare pixel
    // bytes.
    const std::size_t pad = rowBytes_ - rows.stride();
    // The strip's rows lie bottom-up in one stretch of the file, its last
    // row first.
    const std::uint64_t lastRowFromBottom =
        static_cast<std::uint64_t>(height_ - added_ - rows.height());
    // For a height of 10 and strips of 4, 4 and 2 rows, lastRowFromBottom is 6, 2 and 0: the file
    // fills from its end towards the header.
    Seek(kHeaderBytes + lastRowFromBottom * rowBytes_);
    for (int y = rows.height() - 1; y >= 0; --y) {
      file_.write(rows.row(y), rows.stride());
      file_.write(padding, pad);
    }
    added_ += rows.height();
  }

  void Finish() override {
    // Rows never added would leave part of the file unwritten, so an incomplete image is refused
    // before the commit.
    if (added_ != height_) throw Error("BMP: das Bild ist unvollständig");
    file_.commit();
  }

 private:
  void Seek(std::uint64_t offset) {
    if (fseeko(file_.file(), static_cast<off_t>(offset), SEEK_SET) != 0) {
      throw Error("BMP: die Datei lässt sich nicht beschreiben");
    }
  }

  AtomicFileWriter file_;
  int width_;
  int height_;
  PixelFormat format_;
  std::uint64_t rowBytes_ = 0;
  int added_ = 0;
};

}  // namespace

std::unique_ptr<RowWriter> OpenBmpRows(const std::string& path, int width, int height,
                                       PixelFormat format) {
  Log("Save Thumb: " + path, 3);
  return std::make_unique<BmpRows>(path, width, height, format);
}

void SaveBmp(const Bitmap& bitmap, const std::string& path) {
  std::unique_ptr<RowWriter> rows =
      OpenBmpRows(path, bitmap.width(), bitmap.height(), bitmap.format());
  rows->Add(bitmap);
  rows->Finish();
}

}  // namespace vistrel

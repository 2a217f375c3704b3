/*
 * Maps an image type index to a file extension and a writer, for a whole bitmap or for rows
 * arriving in strips. BMP and PNG strips go straight to their own row writers; GIF and JPEG strips
 * gather in a KeptRows bitmap, which is encoded and written on Finish. The switches share JPEG as
 * their default, so extension and content agree for an unknown index.
 */
#include "image/SaveByImageType.h"

#include <algorithm>
#include <string>

#include "base/Log.h"
#include "image/ImageWriters.h"
#include "image/RowWriter.h"

namespace vistrel {

namespace {

// JPEG and GIF are written from the whole image at once: the rows are kept
// until then, as many as the format holds.
class KeptRows : public RowWriter {
 public:
  KeptRows(std::string path, int index, int width, int height, PixelFormat format)
      : path_(std::move(path)),
        index_(index),
        height_(height),
        kept_(width, std::min(height, index == 3 ? kMaxGifSide : kMaxJpegSide), format) {}

  void Add(const Bitmap& rows) override {
    // Rows past the kept height are dropped without an error: with 100 rows kept and 80 added, a
    // strip of 30 gives 20, and later strips give 0.
    const int take = std::min(rows.height(), kept_.height() - added_);
    for (int y = 0; y < take; ++y) {
      std::copy_n(rows.row(y), rows.stride(), kept_.row(added_ + y));
    }
    added_ += std::max(take, 0);
  }

  void Finish() override {
    // height_ is still the full height, so the cut is reported here. SaveGif and SaveJpg get a
    // bitmap already within their limit and do not log it a second time.
    if (height_ > kept_.height()) {
      Log(CutToFormatText(path_, index_ == 3 ? "GIF" : "JPEG", kept_.width(), height_,
                          kept_.height()),
          1);
    }
    if (index_ == 3) {
      SaveGif(kept_, path_);
    } else {
      SaveJpg(kept_, path_);
    }
  }

 private:
  std::string path_;
  int index_;
  int height_;
  Bitmap kept_;
  int added_ = 0;
};

}  // namespace

std::string ImageTypeExtension(int index) {
  switch (index) {
    case 0:
      return ".bmp";
    case 2:
      return ".png";
    case 3:
      return ".gif";
    default:
      return ".jpg";
  }
}

void SaveByImageType(const Bitmap& bitmap, const std::string& basePath, int index) {
  const std::string path = basePath + ImageTypeExtension(index);
  switch (index) {
    case 0:
      SaveBmp(bitmap, path);
      break;
    case 2:
      SavePng(bitmap, path);
      break;
    case 3:
      SaveGif(bitmap, path);
      break;
    default:
      SaveJpg(bitmap, path);
  }
}

std::unique_ptr<RowWriter> OpenRowsByImageType(const std::string& basePath, int index, int width,
                                               int height, PixelFormat format) {
  const std::string path = basePath + ImageTypeExtension(index);
  switch (index) {
    case 0:
      return OpenBmpRows(path, width, height, format);
    case 2:
      return OpenPngRows(path, width, height, format);
    default:
      // Any index left but 3 becomes 1, so KeptRows has to tell only GIF from JPEG.
      return std::make_unique<KeptRows>(path, index == 3 ? 3 : 1, width, height, format);
  }
}

std::string CutToFormatText(const std::string& path, const char* format, int width, int height,
                            int keptHeight) {
  return path + ": " + std::to_string(width) + "x" + std::to_string(height) + " is more than " +
         format + " holds; written as " + std::to_string(width) + "x" + std::to_string(keptHeight);
}

}  // namespace vistrel

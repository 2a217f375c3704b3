/*
 * Maps an image type index to a file extension and a writer, for three uses: saving a whole
 * bitmap, encoding one to bytes in memory, and opening a writer fed by strips. BMP and PNG strips
 * go straight to their row writers, while GIF, WebP and JPEG strips are gathered in one bitmap and
 * saved at the end. An index without a case of its own means JPEG, and the switches have to agree
 * on that, or the extension would not match the contents.
 */
#include "image/SaveByImageType.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <string>

#include "base/Error.h"
#include "base/Log.h"
#include "image/ImageWriters.h"
#include "image/JpegEncoder.h"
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
        kept_(width, std::min(height, MostRows(index)), format) {}

  // Static, because the constructor needs the limit to size kept_.
  static int MostRows(int index) {
    if (index == 3) return kMaxGifSide;
    if (index == 4) return kMaxWebpSide;
    return kMaxJpegSide;
  }
  static const char* Name(int index) {
    if (index == 3) return "GIF";
    if (index == 4) return "WebP";
    return "JPEG";
  }

  void Add(const Bitmap& rows) override {
    // Rows past the limit are dropped without an error. A JPEG 70000 rows tall keeps 65500: with
    // 65000 already added, a strip of 1000 gives 500 rows and later strips give none.
    const int take = std::min(rows.height(), kept_.height() - added_);
    for (int y = 0; y < take; ++y) {
      // Copies by the strip's own stride, so its width and format must be those the writer was
      // opened with.
      std::copy_n(rows.row(y), rows.stride(), kept_.row(added_ + y));
    }
    added_ += std::max(take, 0);
  }

  void Finish() override {
    // height_ is the height asked for and kept_.height() the capped one, so they differ only for
    // an image that was cut.
    if (height_ > kept_.height()) {
      Log(CutToFormatText(path_, Name(index_), kept_.width(), height_, kept_.height()), 1);
    }
    if (index_ == 3) {
      SaveGif(kept_, path_);
    } else if (index_ == 4) {
      SaveWebp(kept_, path_);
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
    case 4:
      return ".webp";
    default:
      return ".jpg";
  }
}

void SaveByImageType(const Bitmap& bitmap, const std::string& basePath, int index, int quality) {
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
    case 4:
      SaveWebp(bitmap, path, quality);
      break;
    default:
      SaveJpg(bitmap, path);
  }
}

std::vector<std::uint8_t> EncodeByImageType(const Bitmap& bitmap, int index, int quality) {
  if (index == 4) return EncodeWebp(bitmap, quality);
  // From here on the index is 0, 2 or 3, types whose writers take no quality, so none is passed on
  // below.
  if (index != 0 && index != 2 && index != 3) return EncodeJpeg(bitmap, quality);
  // The other writers write files: the file is made in a folder of its own
  // and read back.
  GError* error = nullptr;
  char* made = g_dir_make_tmp("vistrel-answer-XXXXXX", &error);
  if (!made) {
    // The message is copied first, since clearing the error frees it.
    const std::string message = error ? error->message : "no temporary folder";
    g_clear_error(&error);
    throw Error(message);
  }
  const std::string folder = made;
  g_free(made);
  const std::string base = folder + "/answer";
  const std::string path = base + ImageTypeExtension(index);
  std::vector<std::uint8_t> bytes;
  try {
    SaveByImageType(bitmap, base, index);
    gchar* contents = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(path.c_str(), &contents, &length, &error)) {
      const std::string message = error ? error->message : path;
      g_clear_error(&error);
      // Thrown inside the try block, so a failed read also goes through the cleanup below.
      throw Error(message);
    }
    bytes.assign(contents, contents + length);
    g_free(contents);
  } catch (...) {
    // The file goes first, because g_rmdir removes only an empty folder. Results are ignored: if
    // saving failed, there may be no file to remove, and the original exception matters more.
    g_remove(path.c_str());
    g_rmdir(folder.c_str());
    throw;
  }
  g_remove(path.c_str());
  g_rmdir(folder.c_str());
  return bytes;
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
      // Folds every other index into 1, in step with the .jpg extension already in path.
      return std::make_unique<KeptRows>(path, index == 3 || index == 4 ? index : 1, width, height,
                                        format);
  }
}

// For example "a.jpg: 800x70000 is more than JPEG holds; written as 800x65500". The width is the
// same in both sizes, as only rows are cut.
std::string CutToFormatText(const std::string& path, const char* format, int width, int height,
                            int keptHeight) {
  return path + ": " + std::to_string(width) + "x" + std::to_string(height) + " is more than " +
         format + " holds; written as " + std::to_string(width) + "x" + std::to_string(keptHeight);
}

}  // namespace vistrel

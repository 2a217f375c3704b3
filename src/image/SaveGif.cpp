#include <gif_lib.h>

#include <algorithm>
#include <memory>
#include <string>

#include "base/AtomicFileWriter.h"
#include "base/Error.h"
#include "base/Log.h"
#include "image/ColourReduction.h"
#include "image/ImageSizeError.h"
#include "image/ImageWriters.h"
#include "image/RowWriter.h"

namespace vistrel {

namespace {

[[noreturn]] void Fail(int code) {
  const char* text = GifErrorString(code);
  throw Error(std::string("GIF: ") + (text ? text : "Fehler"));
}

// giflib compares the returned count with size, so a short write surfaces as an error of the
// giflib call that made it.
int WriteToFile(GifFileType* gif, const GifByteType* data, int size) {
  auto* file = static_cast<AtomicFileWriter*>(gif->UserData);
  return static_cast<int>(std::fwrite(data, 1, static_cast<std::size_t>(size), file->file()));
}

// Closing also frees; an error path closes into the temporary file, which the
// writer removes anyway.
struct GifClose {
  void operator()(GifFileType* gif) const { EGifCloseFile(gif, nullptr); }
};
struct MapFree {
  void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

}  // namespace

void SaveGif(const Bitmap& bitmap, const std::string& path) {
  Log("Save Thumb: " + path, 3);
  if (bitmap.empty() || bitmap.width() > kMaxGifSide) {
    throw ImageSizeError(ImageSizeError::Problem::NoSizeOfFormat, "GIF", path, bitmap.width(),
                         bitmap.height());
  }
  // A taller image is written cut to the rows GIF holds.
  Bitmap cut;
  if (bitmap.height() > kMaxGifSide) {
    Log(CutToFormatText(path, "GIF", bitmap.width(), bitmap.height(), kMaxGifSide), 1);
    cut = Bitmap(bitmap.width(), kMaxGifSide, bitmap.format());
    std::copy_n(bitmap.data(), cut.stride() * static_cast<std::size_t>(cut.height()), cut.data());
  }
  const IndexedImage image = ReduceColours(cut.empty() ? bitmap : cut, 256);

  // A GIF colour table has a power-of-two size; unused entries stay black.
  int bits = 1;
  while ((1 << bits) < static_cast<int>(image.palette.size())) ++bits;
  std::unique_ptr<ColorMapObject, MapFree> map(GifMakeMapObject(1 << bits, nullptr));
  if (!map) throw Error("GIF: kein Speicher");
  for (std::size_t i = 0; i < image.palette.size(); ++i) {
    map->Colors[i] = {image.palette[i][0], image.palette[i][1], image.palette[i][2]};
  }

  AtomicFileWriter file(path);
  int error = 0;
  std::unique_ptr<GifFileType, GifClose> gif(EGifOpen(&file, WriteToFile, &error));
  if (!gif) Fail(error);
  EGifSetGifVersion(gif.get(), false);
  if (EGifPutScreenDesc(gif.get(), image.width, image.height, bits, 0, map.get()) == GIF_ERROR ||
      EGifPutImageDesc(gif.get(), 0, 0, image.width, image.height, false, nullptr) == GIF_ERROR) {
    Fail(gif->Error);
  }
  for (int y = 0; y < image.height; ++y) {
    auto* row =
        const_cast<GifPixelType*>(image.indices.data() + static_cast<std::size_t>(y) * image.width);
    if (EGifPutLine(gif.get(), row, image.width) == GIF_ERROR) Fail(gif->Error);
  }
  if (EGifCloseFile(gif.release(), &error) == GIF_ERROR) Fail(error);
  file.commit();
}

}  // namespace vistrel

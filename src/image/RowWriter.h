#pragma once

#include <memory>
#include <string>

#include "image/Bitmap.h"

namespace vistrel {

// JPEG and GIF keep each side of an image in 16 bits; the JPEG encoder
// stops a little below that.
inline constexpr int kMaxJpegSide = 65500;
inline constexpr int kMaxGifSide = 65535;
inline constexpr int kMaxWebpSide = 16383;

// Writes an image that arrives in strips of rows, top-down, so that an
// image taller than memory should hold is never held whole. The file is
// written under a temporary name and renamed into place by Finish; a writer
// destroyed before that leaves nothing behind. Errors are vistrel::Error.
class RowWriter {
 public:
  virtual ~RowWriter() = default;
  // The next rows, in the format and width the writer was opened with.
  virtual void Add(const Bitmap& rows) = 0;
  // Once every row has been added.
  virtual void Finish() = 0;
};

// A PNG or BMP file written row by row as the rows come, as SavePng and
// SaveBmp write it. Each logs "Save Thumb: " + path at level 3 when opened.
std::unique_ptr<RowWriter> OpenPngRows(const std::string& path, int width, int height,
                                       PixelFormat format);
std::unique_ptr<RowWriter> OpenBmpRows(const std::string& path, int width, int height,
                                       PixelFormat format);

// The writer of an image type (see SaveByImageType) for basePath plus its
// extension. JPEG and GIF need their rows at once and hold at most
// kMaxJpegSide and kMaxGifSide of them: the rows are kept up to that many,
// and a taller image is written cut there, which a level 1 line says.
std::unique_ptr<RowWriter> OpenRowsByImageType(const std::string& basePath, int index, int width,
                                               int height, PixelFormat format);

// The level 1 line for an image cut to what its format holds.
std::string CutToFormatText(const std::string& path, const char* format, int width, int height,
                            int keptHeight);

}  // namespace vistrel

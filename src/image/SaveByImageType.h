#pragma once

#include <string>

#include "image/Bitmap.h"

namespace vistrel {

// The extension of an image type index: 0 ".bmp", 1 ".jpg", 2 ".png",
// 3 ".gif"; any other index falls back to ".jpg".
std::string ImageTypeExtension(int index);

// Writes the bitmap to basePath + the extension with the writer of that type.
// A JPEG or GIF writer keeps at most the first rows its format holds
// (RowWriter.h) and says so in a level 1 line.
void SaveByImageType(const Bitmap& bitmap, const std::string& basePath, int index);

}  // namespace vistrel

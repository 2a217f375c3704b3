#pragma once

#include <string>

#include "image/Bitmap.h"

namespace vistrel {

// The extension of an image type index: 0 ".bmp", 1 ".jpg", 2 ".png",
// 3 ".gif"; any other index falls back to ".jpg".
std::string ImageTypeExtension(int index);

// Writes the bitmap to basePath + the extension with the writer of that type.
void SaveByImageType(const Bitmap& bitmap, const std::string& basePath, int index);

}  // namespace vistrel

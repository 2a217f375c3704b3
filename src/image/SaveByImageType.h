#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/Bitmap.h"

namespace vistrel {

// The extension of an image type index: 0 ".bmp", 1 ".jpg", 2 ".png",
// 3 ".gif", 4 ".webp"; any other index falls back to ".jpg".
std::string ImageTypeExtension(int index);

// Writes the bitmap to basePath + the extension with the writer of that type.
// A JPEG, GIF or WebP writer keeps at most the first rows its format holds
// (RowWriter.h) and says so in a level 1 line. quality is WebP's (0: its
// default); a JPEG file keeps quality 100.
void SaveByImageType(const Bitmap& bitmap, const std::string& basePath, int index, int quality = 0);

// The bytes of a complete file of that type, for an answer: JPEG and WebP
// at the quality (1 ... 100), the others as their writers write them.
// Throws vistrel::Error when the bitmap cannot be encoded.
std::vector<std::uint8_t> EncodeByImageType(const Bitmap& bitmap, int index, int quality);

}  // namespace vistrel

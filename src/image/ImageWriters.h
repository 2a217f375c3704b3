#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/Bitmap.h"

namespace vistrel {

// The image writers. Each logs "Save Thumb: " + path at level 3 first, then
// writes the whole file under a temporary name and renames it into place.
// They throw vistrel::Error when the file cannot be written; nothing is left
// behind then and an earlier file of that name is kept.

// A Windows BMP in the bitmap's own format, 24 or 32 bits per pixel.
void SaveBmp(const Bitmap& bitmap, const std::string& path);
// A baseline JFIF file at quality 100.
void SaveJpg(const Bitmap& bitmap, const std::string& path);
// An 8-bit RGB PNG with the encoder's default settings.
void SavePng(const Bitmap& bitmap, const std::string& path);
// A GIF with a palette of at most 256 colours (see ColourReduction.h).
void SaveGif(const Bitmap& bitmap, const std::string& path);
// A lossy WebP file at the quality (1 ... 100; 0: 90). A taller image than
// the format holds is cut to its first kMaxWebpSide rows and says so in a
// level 1 line.
void SaveWebp(const Bitmap& bitmap, const std::string& path, int quality = 0);
// The WebP bytes of the bitmap, as SaveWebp writes them.
std::vector<std::uint8_t> EncodeWebp(const Bitmap& bitmap, int quality);

}  // namespace vistrel

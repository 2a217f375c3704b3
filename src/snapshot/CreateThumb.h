#pragma once

#include <optional>
#include <string>

#include "image/Bitmap.h"
#include "image/JpegImage.h"
#include "settings/Settings.h"

namespace vistrel {

// Makes the thumbnail of a capture: resizes source (24 or 32 bits, left as it
// is) to thumbWidth x thumbHeight with the filter and width named in the
// settings and puts the result into thumbJpeg. Never throws: an unknown
// filter is logged at level 1, an error of the resize is swallowed and leaves
// thumbJpeg as it was. Returns the thumbnail, or nothing when none was made.
std::optional<Bitmap> MakeThumb(Settings& options, JpegImage& thumbJpeg, const Bitmap& source,
                                int thumbWidth, int thumbHeight);

// Writes a thumbnail as basePath plus the extension of the ThumbImageType
// setting. Never throws: a failed write is swallowed. Returns the path of the
// file written, or the empty text when none was.
std::string WriteThumb(Settings& options, const Bitmap& thumb, const std::string& basePath);

// MakeThumb, then WriteThumb of what it made.
std::string CreateThumb(Settings& options, JpegImage& thumbJpeg, const Bitmap& source,
                        const std::string& basePath, int thumbWidth, int thumbHeight);

}  // namespace vistrel

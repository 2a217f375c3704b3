#pragma once

#include <string>

#include "image/Bitmap.h"
#include "image/JpegImage.h"
#include "settings/Settings.h"

namespace vistrel {

// Makes the thumbnail of a capture: resizes source (24 or 32 bits, left as it
// is) to thumbWidth x thumbHeight with the filter and width named in the
// settings, puts the result into thumbJpeg, then writes it as basePath plus
// the extension of the ThumbImageType setting. Never throws: an unknown
// filter is logged at level 1, errors of the resize and the write are
// swallowed (a failed resize leaves thumbJpeg as it was). Returns the path of
// the file written, or the empty text when none was.
std::string CreateThumb(Settings& options, JpegImage& thumbJpeg, const Bitmap& source,
                        const std::string& basePath, int thumbWidth, int thumbHeight);

}  // namespace vistrel

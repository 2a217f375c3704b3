#pragma once

#include <string>

#include "image/Bitmap.h"
#include "image/JpegImage.h"
#include "settings/Settings.h"

namespace vistrel {

// The text a failed image write is reported with: the writer's message,
// which names the path and the system's reason; the path is put in front
// when the message does not name it.
std::string WriteFailureText(const std::string& path, const std::string& message);

struct ThumbResult {
  std::string file;        // the path written; empty when none was
  std::string writeError;  // why the file could not be written; empty otherwise
};

// Makes the thumbnail of a capture: resizes source (converted to 24 bits in
// place) to thumbWidth x thumbHeight with the filter, width and weight
// normalisation of the settings, puts the result into thumbJpeg, then writes
// it as basePath plus the extension of the ThumbImageType setting. Never
// throws: an unknown filter is logged at level 1, errors of the resize are
// swallowed (thumbJpeg stays as it was), and a failed write is logged at
// level 1 with the path and the system's message and returned, while
// thumbJpeg keeps the new thumbnail.
ThumbResult CreateThumb(Settings& options, JpegImage& thumbJpeg, Bitmap& source,
                        const std::string& basePath, int thumbWidth, int thumbHeight);

// The second half of CreateThumb, for a thumbnail resized already: puts it
// into thumbJpeg and writes it as basePath plus the extension of
// ThumbImageType, reporting a failed write as CreateThumb does.
ThumbResult StoreThumb(Settings& options, JpegImage& thumbJpeg, Bitmap thumb,
                       const std::string& basePath);

}  // namespace vistrel

#pragma once

#include <optional>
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

// Makes the thumbnail of a capture: resizes source (24 or 32 bits, left as it
// is) to thumbWidth x thumbHeight with the filter, width and weight
// normalisation of the settings and puts the result into thumbJpeg. Never
// throws: an unknown filter is logged at level 1, so is the text of an error
// of the resize (a filter width too large), and thumbJpeg stays as it was.
// Returns the thumbnail, or nothing when none was made.
std::optional<Bitmap> MakeThumb(Settings& options, JpegImage& thumbJpeg, const Bitmap& source,
                                int thumbWidth, int thumbHeight);

// Writes a thumbnail as basePath plus the extension of the ThumbImageType
// setting. Never throws: a failed write is logged at level 1 with the path
// and the system's message and returned.
ThumbResult WriteThumb(Settings& options, const Bitmap& thumb, const std::string& basePath);

// MakeThumb, then WriteThumb of what it made; thumbJpeg keeps the new
// thumbnail when the write fails.
ThumbResult CreateThumb(Settings& options, JpegImage& thumbJpeg, const Bitmap& source,
                        const std::string& basePath, int thumbWidth, int thumbHeight);

}  // namespace vistrel

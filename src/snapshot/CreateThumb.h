#pragma once

#include <string>

#include "image/Bitmap.h"
#include "settings/CaptureSettings.h"

namespace vistrel {

// The text a failed image write is reported with: the writer's message,
// which names the path and the system's reason; the path is put in front
// when the message does not name it.
std::string WriteFailureText(const std::string& path, const std::string& message);

struct ThumbResult {
  std::string file;        // the path written; empty when none was
  std::string writeError;  // why the file could not be written; empty otherwise
};

// Writes a thumbnail as basePath plus the extension of the ThumbImageType
// setting (or the capture's own type), at the capture's quality. A failed write is logged at level
// 1 with the path and the system's message and returned, not thrown.
ThumbResult WriteThumb(CaptureSettings options, const Bitmap& thumb, const std::string& basePath);

}  // namespace vistrel

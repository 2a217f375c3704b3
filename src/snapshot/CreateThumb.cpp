/*
 * Saves a thumbnail and turns a std::exception from the save into text in the result, so a caller
 * checks writeError.
 */
#include "snapshot/CreateThumb.h"

#include <exception>

#include "base/Log.h"
#include "image/SaveByImageType.h"

namespace vistrel {

std::string WriteFailureText(const std::string& path, const std::string& message) {
  if (message.find(path) != std::string::npos) return message;
  // With path "a.png", the message "disk full" becomes "a.png: disk full".
  return path + ": " + message;
}

ThumbResult WriteThumb(CaptureSettings options, const Bitmap& thumb, const std::string& basePath) {
  ThumbResult result;
  const int type = options.GetThumbImageTypeIndex();
  const std::string path = basePath + ImageTypeExtension(type);
  try {
    SaveByImageType(thumb, basePath, type, options.Quality());
    // Set only once the save has returned, so a throw leaves it empty.
    result.file = path;
  } catch (const std::exception& error) {
    // Reported here; the thumbnail stays in memory for whoever waits.
    result.writeError = WriteFailureText(path, Logger::MessageOf(error));
    Log(result.writeError, 1);
  }
  return result;
}

}  // namespace vistrel

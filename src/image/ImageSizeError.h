#pragma once

#include <string>
#include <utility>

#include "base/Error.h"

namespace vistrel {

// An image that its file format cannot hold. The parts are kept apart so
// that the interface can word the message in its own language; the message
// itself is the German one.
class ImageSizeError : public Error {
 public:
  enum class Problem {
    // No pixels at all.
    Empty,
    // A side longer than the format holds.
    NoSizeOfFormat,
    // More bytes than the file's header can count.
    TooLargeForFile,
  };

  // format: the format's name ("GIF"); path: the file, empty where none is
  // written yet.
  ImageSizeError(Problem problem, std::string format, std::string path, int width, int height)
      : Error(GermanText(problem, format, path)),
        problem_(problem),
        format_(std::move(format)),
        path_(std::move(path)),
        width_(width),
        height_(height) {}

  Problem problem() const { return problem_; }
  const std::string& format() const { return format_; }
  const std::string& path() const { return path_; }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  static std::string GermanText(Problem problem, const std::string& format,
                                const std::string& path) {
    switch (problem) {
      case Problem::Empty:
        return "Ein leeres Bild kann nicht als " + format + " gespeichert werden";
      case Problem::NoSizeOfFormat:
        return "Das Bild hat keine für " + format + " mögliche Größe: " + path;
      case Problem::TooLargeForFile:
        return "Das Bild ist zu groß für eine " + format + "-Datei: " + path;
    }
    return format + ": " + path;
  }

  Problem problem_;
  std::string format_;
  std::string path_;
  int width_;
  int height_;
};

}  // namespace vistrel

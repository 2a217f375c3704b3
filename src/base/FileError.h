#pragma once

#include <string>
#include <utility>

#include "base/Error.h"

namespace vistrel {

// A file that could not be read or written. The path and the system's reason
// are kept apart so that the interface can word the message in its own
// language; the message itself is the German one.
class FileError : public Error {
 public:
  enum class Access { Read, Write };

  FileError(Access access, std::string path, std::string reason)
      : Error(FormatMessage(access == Access::Read ? "Datei %s kann nicht gelesen werden: "
                                                   : "Datei %s kann nicht geschrieben werden: ",
                            path) +
              reason),
        access_(access),
        path_(std::move(path)),
        reason_(std::move(reason)) {}

  Access access() const { return access_; }
  const std::string& path() const { return path_; }
  const std::string& reason() const { return reason_; }

 private:
  Access access_;
  std::string path_;
  std::string reason_;
};

}  // namespace vistrel

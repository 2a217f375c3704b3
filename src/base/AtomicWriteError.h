#pragma once

#include <string>
#include <utility>

#include "base/Error.h"

namespace vistrel {

// A file that could not be written under its temporary name or renamed into
// place; an earlier file of that name is kept. The path and the system's
// reason are kept apart so that the interface can word the message in its
// own language; the message itself is the German one.
class AtomicWriteError : public Error {
 public:
  AtomicWriteError(std::string path, std::string reason)
      : Error("Die Datei " + path + " kann nicht geschrieben werden (" + reason + ")"),
        path_(std::move(path)),
        reason_(std::move(reason)) {}

  const std::string& path() const { return path_; }
  // The system's message, such as "No space left on device".
  const std::string& reason() const { return reason_; }

 private:
  std::string path_;
  std::string reason_;
};

}  // namespace vistrel

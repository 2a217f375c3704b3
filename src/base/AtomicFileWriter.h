#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace vistrel {

// Writes a file under a temporary name in the target's folder and renames it
// into place on commit(), so that nobody ever sees half an image under the
// final name and a failed write leaves an earlier file of that name alone.
// Without commit() the temporary file is removed. A failed write throws
// AtomicWriteError.
class AtomicFileWriter {
 public:
  explicit AtomicFileWriter(std::string path);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // The open temporary file, for libraries that write through a FILE*.
  std::FILE* file() { return file_; }
  void write(const void* data, std::size_t size);
  // Flushes, closes and renames; throws when any of it fails.
  void commit();

 private:
  [[noreturn]] void fail();

  std::string path_;
  std::string tempPath_;
  std::FILE* file_ = nullptr;
};

}  // namespace vistrel

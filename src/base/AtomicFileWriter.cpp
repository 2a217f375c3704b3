#include "base/AtomicFileWriter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include "base/AtomicWriteError.h"

namespace vistrel {

namespace {

// mkstemp creates the file for its owner only; a finished image gets the
// permissions any new file would get. The umask is read, not set, since
// setting it would race with other threads.
mode_t NewFileMode() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) {
      return 0666 & ~static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    }
  }
  return 0644;
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(std::string path) : path_(std::move(path)) {
  const std::size_t slash = path_.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path_.substr(0, slash + 1);
  // A short name of its own rather than one made from the target's: any
  // name that fits the file system must stay writable.
  std::string pattern = folder + ".vistrel-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const int fd = mkstemp(buffer.data());
  if (fd < 0) fail();
  tempPath_ = buffer.data();
  file_ = fdopen(fd, "wb");
  if (!file_) {
    const int saved = errno;
    close(fd);
    errno = saved;
    fail();
  }
}

AtomicFileWriter::~AtomicFileWriter() {
  if (file_) std::fclose(file_);
  if (!tempPath_.empty()) unlink(tempPath_.c_str());
}

void AtomicFileWriter::write(const void* data, std::size_t size) {
  if (size != 0 && std::fwrite(data, 1, size, file_) != size) fail();
}

void AtomicFileWriter::commit() {
  if (std::fflush(file_) != 0 || std::ferror(file_)) fail();
  fchmod(fileno(file_), NewFileMode());
  // The data must be on disk before the rename makes it the file of record.
  if (fsync(fileno(file_)) != 0 && errno != EINVAL) fail();
  std::FILE* file = file_;
  file_ = nullptr;
  if (std::fclose(file) != 0) fail();
  if (std::rename(tempPath_.c_str(), path_.c_str()) != 0) fail();
  tempPath_.clear();
}

void AtomicFileWriter::fail() { throw AtomicWriteError(path_, std::strerror(errno)); }

}  // namespace vistrel

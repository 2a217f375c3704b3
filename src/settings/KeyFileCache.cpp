#include "settings/KeyFileCache.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vistrel {

namespace {

// How long after a file's change another change may still carry the same
// times. File systems that keep whole seconds (two on FAT) show no
// nanoseconds; the others take their times from the kernel's coarse clock,
// which ticks at least every 10 ms.
constexpr long kCoarseTickNs = 20'000'000;
constexpr time_t kWholeSecondTick = 2;

timespec TickOf(const FileStamp& stamp) {
  if (stamp.modified.tv_nsec == 0 && stamp.changed.tv_nsec == 0) return {kWholeSecondTick, 0};
  return {0, kCoarseTickNs};
}

timespec Minus(timespec a, const timespec& b) {
  a.tv_sec -= b.tv_sec;
  a.tv_nsec -= b.tv_nsec;
  if (a.tv_nsec < 0) {
    a.tv_nsec += 1'000'000'000;
    --a.tv_sec;
  }
  return a;
}

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool NotBefore(const timespec& a, const timespec& b) {
  return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec >= b.tv_nsec);
}

timespec Now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The file's bytes and the stamp of the very version read; a file that
// cannot be read counts as missing, as in the registry.
void Load(const std::string& path, std::string& text, FileStamp& stamp) {
  text.clear();
  stamp = FileStamp{};
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat status {};
  if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0) return;
  // One byte more than the file has, so that the end shows without the
  // buffer growing (and being copied) once it is full.
  std::string bytes;
  bytes.resize(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 0) + 1);
  std::size_t filled = 0;
  while (true) {
    if (filled == bytes.size()) bytes.resize(bytes.size() + 4096);
    const ssize_t n = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return;
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  bytes.resize(filled);
  text = std::move(bytes);
  stamp = FileStamp::Of(status);
}

}  // namespace

FileStamp FileStamp::Of(const struct stat& status) {
  FileStamp stamp;
  stamp.exists = true;
  stamp.device = status.st_dev;
  stamp.inode = status.st_ino;
  stamp.size = status.st_size;
  stamp.modified = status.st_mtim;
  stamp.changed = status.st_ctim;
  return stamp;
}

bool FileStamp::operator==(const FileStamp& other) const {
  if (exists != other.exists) return false;
  if (!exists) return true;
  return device == other.device && inode == other.inode && size == other.size &&
         SameTime(modified, other.modified) && SameTime(changed, other.changed);
}

bool StampMayHideAChange(const FileStamp& stamp, const timespec& readAt) {
  return stamp.exists && NotBefore(stamp.changed, Minus(readAt, TickOf(stamp)));
}

KeyFileCache::KeyFileCache(std::string path) : path_(std::move(path)) {}

bool KeyFileCache::refresh() {
  struct stat status {};
  const FileStamp onDisk =
      ::stat(path_.c_str(), &status) == 0 ? FileStamp::Of(status) : FileStamp{};
  if (loaded_ && onDisk == stamp_) {
    // Changed within the tick we read in: a later change may carry the same
    // times, so only the bytes can tell.
    if (!StampMayHideAChange(stamp_, loadedAt_)) return false;
  }
  const timespec readAt = Now();
  std::string text;
  FileStamp stamp;
  Load(path_, text, stamp);
  const bool same = loaded_ && text == index_.text();
  stamp_ = stamp;
  loadedAt_ = readAt;
  if (same) return false;
  index_ = KeyFileIndex(std::move(text));
  loaded_ = true;
  return true;
}

void KeyFileCache::adopt(std::string text) {
  struct stat status {};
  loadedAt_ = Now();
  stamp_ = ::stat(path_.c_str(), &status) == 0 ? FileStamp::Of(status) : FileStamp{};
  index_ = KeyFileIndex(std::move(text));
  loaded_ = true;
}

std::optional<std::string> KeyFileCache::get(const std::string& group,
                                             const std::string& key) const {
  return index_.get(group, key);
}

}  // namespace vistrel

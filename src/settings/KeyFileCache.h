#pragma once

#include <sys/stat.h>

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "settings/KeyFileDocument.h"
#include "settings/KeyFileIndex.h"

namespace vistrel {

// What tells one version of a file on disk from another without reading it:
// an atomic replace brings a new inode, an edit in place a new size or new
// times. A missing file has a stamp of its own.
struct FileStamp {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};

  static FileStamp Of(const struct stat& status);
  bool operator==(const FileStamp& other) const;
};

// Whether a change made after the file was read at readAt may still carry
// this stamp: it may while the file's last change lies within one tick of
// the file system's times before the read.
bool StampMayHideAChange(const FileStamp& stamp, const timespec& readAt);

// The values of one key file, parsed once and parsed again only when the
// file has changed on disk, so a getter costs a stat instead of a parse while
// a hand edit or another running copy is still seen at the next read.
//
// File times tick coarsely (a few milliseconds, whole seconds on some file
// systems), so a change made within the same tick as the version we read
// can keep every part of the stamp. Until the file is older than a tick when
// read, a read compares the bytes as well; only the indexing is saved then.
class KeyFileCache {
 public:
  explicit KeyFileCache(std::string path);

  // Brings the parsed values up to the file on disk; true when they were
  // parsed anew, so that the caller can report what the parse found.
  bool refresh();

  // The file now holds text: written by this program under the store's
  // lock, so that its next read need not load it again. The file is still
  // compared at reads within the tick.
  void adopt(std::string text);

  // The unescaped value of the last entry of that name (group and key
  // without regard to ASCII case), as of the last refresh.
  std::optional<std::string> get(const std::string& group, const std::string& key) const;

  // Headers of the last parse that do not close their group.
  const std::vector<KeyFileDocument::DamagedHeader>& damagedHeaders() const {
    return index_.damagedHeaders();
  }

 private:
  std::string path_;
  bool loaded_ = false;
  FileStamp stamp_;
  timespec loadedAt_{};
  KeyFileIndex index_;
};

}  // namespace vistrel

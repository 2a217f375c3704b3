/*
 * Reads and writes the typed values of one key file. A read first brings the cache up to the file
 * on disk and answers from it; a write goes through update(), which locks the folder, loads the
 * file afresh, changes one entry, replaces the file and hands the new text to the cache. The two
 * paths share that cache and the flag for headers still to be reported, which is cleared before
 * logging because the log may read settings itself.
 */
#include "settings/KeyFileStore.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "base/GObjectPtr.h"
#include "base/Log.h"
#include "settings/KeyFileDocument.h"
#include "settings/SettingsWriteError.h"

namespace vistrel {

namespace {

// Holds an exclusive advisory lock on a folder for its lifetime.
class FolderLock {
 public:
  explicit FolderLock(const std::string& folder)
      : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    // The lock is on the folder because each write puts a new file in place: a lock on the old
    // file would not hold back a writer that opens the new one. A signal can interrupt the wait,
    // so it is taken up again.
    if (fd_ >= 0) {
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_;
};

std::string ConfigRoot() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  return std::string(home && home[0] ? home : g_get_home_dir()) + "/.config";
}

}  // namespace

// With /home/u/.config as root, Software\A\B becomes /home/u/.config/A/B.ini. The prefix is
// matched with regard to case, and empty components before the last are skipped.
std::string KeyFilePathForRegistryKey(const std::string& keyPath) {
  std::string rest = keyPath;
  const std::string software = "Software\\";
  if (rest.compare(0, software.size(), software) == 0) rest = rest.substr(software.size());
  std::string path = ConfigRoot();
  std::size_t start = 0;
  while (true) {
    const auto sep = rest.find('\\', start);
    const std::string part = rest.substr(start, sep == std::string::npos ? sep : sep - start);
    if (sep == std::string::npos) {
      path += "/" + part + ".ini";
      return path;
    }
    if (!part.empty()) path += "/" + part;
    start = sep + 1;
  }
}

// The cache is built from the member since the parameter has been moved from; filePath_ must stay
// declared before cache_.
KeyFileStore::KeyFileStore(std::string filePath, std::string keyPath)
    : filePath_(std::move(filePath)), keyPath_(std::move(keyPath)), cache_(filePath_) {
  std::unique_ptr<char, GFree> dir(g_path_get_dirname(filePath_.c_str()));
  folder_ = dir.get();
}

bool KeyFileStore::createFolder() const { return g_mkdir_with_parents(folder_.c_str(), 0700) == 0; }

std::string KeyFileStore::loadText() const {
  gchar* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(filePath_.c_str(), &contents, &length, nullptr)) return {};
  std::unique_ptr<gchar, GFree> owned(contents);
  return std::string(contents, length);
}

std::optional<std::string> KeyFileStore::readText(const std::string& section,
                                                  const std::string& key, bool report) {
  // The flag outlives a read with report off, so the next reporting read still logs what this
  // parse found.
  if (cache_.refresh()) headersUnchecked_ = true;
  if (report && headersUnchecked_) {
    headersUnchecked_ = false;
    // Logged once the new values are in place: the log asks for Loglevel.
    for (const auto& header : cache_.damagedHeaders()) {
      warnOnce("header\n" + std::to_string(header.lineNumber) + "\n" + header.text,
               "Settings: line " + std::to_string(header.lineNumber) + " of " + filePath_ + ", \"" +
                   header.text +
                   "\", lacks the closing bracket of a group header; the values after it are "
                   "not read as that group");
    }
  }
  return cache_.get(section, key);
}

void KeyFileStore::warnOnce(const std::string& id, const std::string& text) {
  // Marked before logging: the log's own Loglevel read may come back here.
  if (!warned_.insert(id).second) return;
  Log(text, 1);
}

void KeyFileStore::update(
    const std::string& section, const std::string& key,
    const std::function<StoredValue(const std::optional<StoredValue>&)>& make) {
  if (!createFolder()) {
    throw SettingsWriteError(SettingsWriteError::Problem::KeyNotCreated, keyPath_, section, key);
  }
  FolderLock lock(folder_);
  if (!lock.held()) {
    throw SettingsWriteError(SettingsWriteError::Problem::DataNotSet, keyPath_, section, key);
  }
  // Loaded from disk after the lock is held, not taken from the cache: another process may have
  // written since the last refresh, and its values would be lost.
  KeyFileDocument document(loadText());
  const auto current = document.get(section, key);
  // make() runs under the lock, so it must not write to a store in the same folder: flock() would
  // wait for this very descriptor.
  const StoredValue value =
      make(current ? std::optional<StoredValue>(ParseStoredValue(*current)) : std::nullopt);
  document.set(section, key, FormatStoredValue(value));
  std::string text = document.text();
  GError* error = nullptr;
  if (!g_file_set_contents_full(filePath_.c_str(), text.data(), static_cast<gssize>(text.size()),
                                G_FILE_SET_CONTENTS_CONSISTENT, 0600, &error)) {
    std::unique_ptr<GError, GErrorFree> owned(error);
    throw SettingsWriteError(SettingsWriteError::Problem::DataNotSet, keyPath_, section, key);
  }
  // Done while the lock is held, before another update() can replace the file. The next refresh()
  // may then report no new parse, so the header flag is set by hand.
  cache_.adopt(std::move(text));
  headersUnchecked_ = true;
}

void KeyFileStore::write(const std::string& section, const std::string& key,
                         const StoredValue& value) {
  update(section, key, [&](const std::optional<StoredValue>&) { return value; });
}

}  // namespace vistrel

#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>

#include "settings/KeyFileCache.h"
#include "settings/StoredValue.h"

namespace vistrel {

// One typed key file: the stand-in for a registry key and its subkeys.
// Reads use the parsed file as long as it has not changed on disk, so
// changes by other instances and other processes are seen at once without
// a parse per read. Every write is a read-modify-write of the file as it is
// on disk, under an advisory lock on the folder, replacing the file
// atomically, so no reader sees half a file and no concurrent writer's value
// is lost. One store serves every Settings object of the program, so the
// file is parsed once and a damaged value is reported once.
class KeyFileStore {
 public:
  // keyPath names the registry key in messages ("Software\...\Vistrel").
  KeyFileStore(std::string filePath, std::string keyPath);

  const std::string& filePath() const { return filePath_; }

  // Creates the folder of the file if it is missing; false when it cannot.
  bool createFolder() const;

  // The value's text as stored after "key=", unescaped. With report, a
  // damaged group header found since the last such read is logged once.
  std::optional<std::string> readText(const std::string& section, const std::string& key,
                                      bool report = true);

  // Writes the value that make() returns for the value stored now.
  // Throws SettingsWriteError when the folder cannot be made or the file
  // cannot be written; the file on disk is then unchanged.
  void update(const std::string& section, const std::string& key,
              const std::function<StoredValue(const std::optional<StoredValue>&)>& make);
  void write(const std::string& section, const std::string& key, const StoredValue& value);

  // Logs text at level 1 the first time this store is given the id, so a
  // fault read on every call is reported once per run.
  void warnOnce(const std::string& id, const std::string& text);

 private:
  std::string loadText() const;

  std::string filePath_;
  std::string folder_;
  std::string keyPath_;
  KeyFileCache cache_;
  bool headersUnchecked_ = false;
  std::set<std::string> warned_;
};

// The file that stands for a registry key below the user's hive: the leading
// "Software\" is dropped, the other components become folders below the
// configuration folder ($XDG_CONFIG_HOME, else ~/.config), the last one gets
// ".ini".
std::string KeyFilePathForRegistryKey(const std::string& keyPath);

}  // namespace vistrel

#pragma once

#include <functional>
#include <optional>
#include <string>

#include "settings/StoredValue.h"

namespace vistrel {

// One typed key file: the stand-in for a registry key and its subkeys.
// Every read loads the file anew, so changes by other instances and other
// processes are seen at once. Every write is a read-modify-write under an
// advisory lock on the folder, replacing the file atomically, so no reader
// sees half a file and no concurrent writer's value is lost.
class KeyFileStore {
 public:
  // keyPath names the registry key in messages ("Software\...\Vistrel").
  KeyFileStore(std::string filePath, std::string keyPath);

  const std::string& filePath() const { return filePath_; }

  // Creates the folder of the file if it is missing; false when it cannot.
  bool createFolder() const;

  std::optional<StoredValue> read(const std::string& section, const std::string& key) const;

  // Writes the value that make() returns for the value stored now.
  // Throws "Erzeugung von Schlüssel %s misslungen" when the folder cannot be
  // made and "Fehler beim Setzen der Daten für '%s'" when the file cannot be
  // written; the file on disk is then unchanged.
  void update(const std::string& section, const std::string& key,
              const std::function<StoredValue(const std::optional<StoredValue>&)>& make);
  void write(const std::string& section, const std::string& key, const StoredValue& value);

 private:
  std::string loadText() const;

  std::string filePath_;
  std::string folder_;
  std::string keyPath_;
};

// The file that stands for a registry key below the user's hive: the leading
// "Software\" is dropped, the other components become folders below the
// configuration folder ($XDG_CONFIG_HOME, else ~/.config), the last one gets
// ".ini".
std::string KeyFilePathForRegistryKey(const std::string& keyPath);

}  // namespace vistrel

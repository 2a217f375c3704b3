#pragma once

#include <string>
#include <utility>

#include "base/Error.h"

namespace vistrel {

// A setting that could not be written; the file on disk is unchanged. The
// parts are kept apart so that the interface can word the message in its
// own language; the message itself is the German one.
class SettingsWriteError : public Error {
 public:
  enum class Problem {
    // The key (the folder of the file) could not be made.
    KeyNotCreated,
    // The file could not be locked or replaced.
    DataNotSet,
  };

  // keyPath: the registry key the file stands for ("Software\...\Vistrel").
  SettingsWriteError(Problem problem, std::string keyPath, std::string section, std::string key)
      : Error(GermanText(problem, keyPath, section, key)),
        problem_(problem),
        keyPath_(std::move(keyPath)),
        section_(std::move(section)),
        key_(std::move(key)) {}

  Problem problem() const { return problem_; }
  const std::string& keyPath() const { return keyPath_; }
  const std::string& section() const { return section_; }
  const std::string& key() const { return key_; }
  // The subkey of the section, as the messages name it.
  std::string sectionKeyPath() const { return keyPath_ + "\\" + section_; }

 private:
  static std::string GermanText(Problem problem, const std::string& keyPath,
                                const std::string& section, const std::string& key) {
    if (problem == Problem::KeyNotCreated) {
      return FormatMessage("Erzeugung von Schlüssel %s misslungen", keyPath + "\\" + section);
    }
    return FormatMessage("Fehler beim Setzen der Daten für '%s'", key);
  }

  Problem problem_;
  std::string keyPath_;
  std::string section_;
  std::string key_;
};

}  // namespace vistrel

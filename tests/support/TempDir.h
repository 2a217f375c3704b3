/*
 * Gives a test its own folder on disk and, on top of that, its own settings location: ConfigHome
 * owns a TempDir and redirects the environment variable to it, and its settings text goes through
 * ReadFile and WriteFile. The variable belongs to the whole process, so overlapping ConfigHome
 * objects must end in reverse order of creation.
 */
#pragma once

#include <glib.h>
#include <glib/gstdio.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace vistrel::testing {

// A fresh folder under /tmp, removed with everything in it at the end.
class TempDir {
 public:
  TempDir() {
    char* made = g_dir_make_tmp("vistrel-test-XXXXXX", nullptr);
    path_ = made;
    g_free(made);
  }
  ~TempDir() {
    const std::string command = "rm -rf '" + path_ + "'";
    if (std::system(command.c_str()) != 0) {
    }
  }
  // A copy would remove the same folder a second time, while the other object still uses it.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A file that is missing or empty gives an empty string.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Points XDG_CONFIG_HOME at a temporary folder for the lifetime of the object.
class ConfigHome {
 public:
  ConfigHome() {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Copied before setenv, which may invalidate the pointer from getenv.
    if (old) old_ = old;
    hadOld_ = old != nullptr;
    setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
  }
  // With a settings file of this text from the start.
  explicit ConfigHome(const std::string& ini) : ConfigHome() { writeIni(ini); }
  ~ConfigHome() {
    // Tells a variable that was unset from one set to an empty text. The folder still exists here,
    // since dir_ is destroyed after this body.
    if (hadOld_) {
      setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
  }
  std::string iniPath() const { return dir_.path() + "/Quentara Ltd./Vistrel.ini"; }
  std::string folder() const { return dir_.path() + "/Quentara Ltd."; }
  void writeIni(const std::string& text) const {
    // WriteFile creates no folders; an existing one is fine, so the settings can be rewritten.
    g_mkdir_with_parents(folder().c_str(), 0700);
    WriteFile(iniPath(), text);
  }
  std::string ini() const { return ReadFile(iniPath()); }
  const std::string& path() const { return dir_.path(); }

 private:
  TempDir dir_;
  std::string old_;
  bool hadOld_ = false;
};

}  // namespace vistrel::testing

#pragma once

#include <functional>
#include <string>

namespace vistrel {

// The owner of Log. The level source (the Loglevel setting) is asked at every
// call, so an edited setting takes effect with the next line. Every line that
// passes the level goes to the log view and, as it stands, to standard error,
// so that a program without a display can be watched.
class TLogr {
 public:
  using LevelSource = std::function<int()>;
  using LineSink = std::function<void(const std::string&)>;

  void setLevelSource(LevelSource source) { levelSource_ = std::move(source); }
  void setView(LineSink view) { view_ = std::move(view); }

  void Log(const std::string& text, int level) const;

 private:
  LevelSource levelSource_;
  LineSink view_;
};

// The program's log owner; set by the program entry (and by tests).
extern TLogr* Logr;

// Logs through Logr; does nothing while there is none.
void Log(const std::string& text, int level);

}  // namespace vistrel

#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/ErrorReporter.h"

namespace vistrel {

// The log sink, the one object the whole process shares: a Logger becomes the
// sink when it is made and hands the role back to the one before it when it
// goes. The level source (the Loglevel setting) is asked at every call, so an
// edited setting takes effect with the next line. Every line that passes the
// level goes to the view and, as it stands, to standard error, so that a
// program without a display can be watched. The error guard reports through
// the sink too, to its error reporter (standard error while there is none).
class Logger {
 public:
  using LevelSource = std::function<int()>;
  using LineSink = std::function<void(const std::string&)>;

  Logger();
  ~Logger();
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  void setLevelSource(LevelSource source) { levelSource_ = std::move(source); }
  void setView(LineSink view) { view_ = std::move(view); }

  // Never throws: a failing level source counts as the default level, a
  // failing view leaves the line to standard error. The text's control
  // characters are escaped (EscapeControls), so a line stays one line.
  void Log(const std::string& text, int level) const noexcept;

  void setErrorReporter(std::shared_ptr<ErrorReporter> reporter) {
    errorReporter_ = std::move(reporter);
  }

  // Reports through the active sink's error reporter, or to standard error
  // while there is no sink or it has no reporter.
  static void ReportError(const std::string& message) noexcept;

  // The sink now, or nullptr while no Logger exists.
  static Logger* active();

 private:
  int Level() const noexcept;

  LevelSource levelSource_;
  LineSink view_;
  std::shared_ptr<ErrorReporter> errorReporter_;
  Logger* previous_;
};

// Logs through the active sink; does nothing while there is none.
void Log(const std::string& text, int level) noexcept;

}  // namespace vistrel

#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/ErrorReporter.h"

namespace vistrel {

// The log sink, the one object the whole process shares: a Logger becomes the
// sink when it is made and hands the role back to the one before it when it
// goes. The level source (the Loglevel setting) is asked at every call, so an
// edited setting takes effect with the next line. Every line that passes the
// level goes to the view and, as it stands, to standard error, so that a
// program without a display can be watched. The error guard reports through
// the sink too, to its error reporter (standard error while there is none),
// in the words of its error wording.
class Logger {
 public:
  using LevelSource = std::function<int()>;
  using LineSink = std::function<void(const std::string&)>;
  // An error's message in the interface's language; nothing for an error
  // whose own message stands.
  using ErrorWording = std::function<std::optional<std::string>(const std::exception&)>;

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

  // The typed errors of the layers below keep their parts and a German
  // message; the program, which knows the interface's language, words them.
  void setErrorWording(ErrorWording wording) { errorWording_ = std::move(wording); }
  // The message of an error as the user reads it: the active sink's wording,
  // or the error's own message while there is none or it has no words for it.
  static std::string MessageOf(const std::exception& error);

  // The sink now, or nullptr while no Logger exists.
  static Logger* active();

 private:
  int Level() const noexcept;

  LevelSource levelSource_;
  LineSink view_;
  std::shared_ptr<ErrorReporter> errorReporter_;
  ErrorWording errorWording_;
  Logger* previous_;
};

// Logs through the active sink; does nothing while there is none.
void Log(const std::string& text, int level) noexcept;

}  // namespace vistrel

#include "base/Log.h"

#include <cstdio>

#include "base/LogText.h"

namespace vistrel {

namespace {

constexpr int kDefaultLoglevel = 5;

// The log sink is the process's one shared object; every other object gets
// what it uses through its constructor.
Logger* activeLogger = nullptr;

}  // namespace

Logger::Logger() : previous_(activeLogger) { activeLogger = this; }

Logger::~Logger() {
  if (activeLogger == this) activeLogger = previous_;
}

Logger* Logger::active() { return activeLogger; }

int Logger::Level() const noexcept {
  if (!levelSource_) return kDefaultLoglevel;
  try {
    return levelSource_();
  } catch (...) {
    // The level comes from a setting a user may have damaged; logging goes
    // on at the default level rather than failing whoever logs.
    return kDefaultLoglevel;
  }
}

void Logger::Log(const std::string& text, int level) const noexcept {
  if (level > Level()) return;
  // Much of what is logged comes from outside (addresses, headers, titles);
  // escaping here, on the one way into the log, keeps every line one line.
  std::string line;
  try {
    line = EscapeControls(text);
  } catch (...) {
    return;  // out of memory: the line is lost, the caller goes on
  }
  if (view_) {
    try {
      view_(line);
    } catch (...) {
      // The line still reaches standard error below.
    }
  }
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

void Logger::ReportError(const std::string& message) noexcept {
  const Logger* logger = active();
  if (logger && logger->errorReporter_) {
    try {
      logger->errorReporter_->report(message);
      return;
    } catch (...) {
      // A reporter that fails must not turn one error into a crash; the
      // message goes to standard error instead.
    }
  }
  std::fprintf(stderr, "%s\n", message.c_str());
}

std::string Logger::MessageOf(const std::exception& error) {
  const Logger* logger = active();
  if (logger && logger->errorWording_) {
    try {
      if (std::optional<std::string> worded = logger->errorWording_(error)) return *worded;
    } catch (const std::exception&) {
      // A wording that fails leaves the error its own message, which is
      // still the whole report.
    }
  }
  return error.what();
}

void Log(const std::string& text, int level) noexcept {
  if (Logger* logger = Logger::active()) logger->Log(text, level);
}

}  // namespace vistrel

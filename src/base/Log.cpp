#include "base/Log.h"

#include <cstdio>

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

void Logger::Log(const std::string& text, int level) const {
  const int limit = levelSource_ ? levelSource_() : kDefaultLoglevel;
  if (level > limit) return;
  if (view_) view_(text);
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

void Logger::ReportError(const std::string& message) {
  const Logger* logger = active();
  if (logger && logger->errorReporter_) {
    logger->errorReporter_->report(message);
  } else {
    std::fprintf(stderr, "%s\n", message.c_str());
  }
}

void Log(const std::string& text, int level) {
  if (Logger* logger = Logger::active()) logger->Log(text, level);
}

}  // namespace vistrel

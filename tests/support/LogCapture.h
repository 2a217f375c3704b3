#pragma once

#include <string>
#include <vector>

#include "base/Log.h"

namespace vistrel::testing {

// Installs a log sink with a fixed Loglevel that keeps the lines passing it.
// A line's level shows by running once at that level and once below it.
class LogCapture {
 public:
  explicit LogCapture(int loglevel = 7) {
    logr_.setLevelSource([loglevel] { return loglevel; });
    logr_.setView([this](const std::string& line) { lines_.push_back(line); });
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<std::string>& lines() const { return lines_; }
  Logger& logger() { return logr_; }

 private:
  // The sink while this object lives.
  Logger logr_;
  std::vector<std::string> lines_;
};

}  // namespace vistrel::testing

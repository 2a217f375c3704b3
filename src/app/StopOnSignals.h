#pragma once

#include <chrono>
#include <functional>

#include "base/ExitDeadline.h"

namespace vistrel {

// SIGTERM and SIGINT stop the program the way its close command does, and
// always: the first starts an orderly close and a deadline after which the
// process ends with exit code 0 whatever still runs; a second ends it at once.
class StopOnSignals {
 public:
  StopOnSignals(ExitDeadline& deadline, std::chrono::milliseconds grace,
                std::function<void()> close);
  ~StopOnSignals();
  StopOnSignals(const StopOnSignals&) = delete;
  StopOnSignals& operator=(const StopOnSignals&) = delete;

 private:
  static int OnSignal(void* self);

  ExitDeadline& deadline_;
  std::chrono::milliseconds grace_;
  std::function<void()> close_;
  bool stopping_ = false;
  unsigned term_ = 0;
  unsigned interrupt_ = 0;
};

}  // namespace vistrel

/*
 * Runs a watchdog thread: Arm starts it, and the destructor sets disarmed_ under the mutex, wakes
 * the thread and joins it; otherwise the elapsed wait ends the process.
 */
#include "base/ExitDeadline.h"

#include <unistd.h>

#include <cstdio>

namespace vistrel {

ExitDeadline::~ExitDeadline() {
  {
    std::lock_guard lock(mutex_);
    disarmed_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void ExitDeadline::Arm(std::chrono::milliseconds within, int exitCode) {
  if (thread_.joinable()) return;
  thread_ = std::thread([this, within, exitCode] {
    std::unique_lock lock(mutex_);
    if (wake_.wait_for(lock, within, [this] { return disarmed_; })) return;
    // _exit does not flush stdio buffers.
    std::fflush(stderr);
    _exit(exitCode);
  });
}

}  // namespace vistrel

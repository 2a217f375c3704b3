#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace vistrel {

// Ends the process at a deadline unless this object is gone first: whatever
// holds the main thread (a nested dialog loop, a hung library call), a stop
// request then ends the program in bounded time. Armed once; destroying the
// object disarms it and waits for its thread.
class ExitDeadline {
 public:
  ExitDeadline() = default;
  ~ExitDeadline();
  ExitDeadline(const ExitDeadline&) = delete;
  ExitDeadline& operator=(const ExitDeadline&) = delete;

  // Ends the process with the exit code once the time is up, without
  // running destructors or exit handlers (they may be what hangs). Does
  // nothing when armed already.
  void Arm(std::chrono::milliseconds within, int exitCode);
  bool armed() const { return thread_.joinable(); }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool disarmed_ = false;
  std::thread thread_;
};

}  // namespace vistrel

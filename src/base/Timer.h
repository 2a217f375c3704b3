#pragma once

#include <functional>

namespace vistrel {

// A main-loop timer with an interval, an enabled state and a tick handler.
// Enabling a timer that is already enabled keeps its phase. Ticks that fall
// due while the loop is busy are delivered once and never made up, because
// the next tick is timed from the end of the last dispatch. Every tick runs
// inside the error guard.
class Timer {
 public:
  // Tests run every interval `speedup` times faster; the program keeps 1.
  explicit Timer(unsigned intervalMs = 1000, bool enabled = false, unsigned speedup = 1);
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  void setOnTimer(std::function<void()> handler) { handler_ = std::move(handler); }
  // A new interval restarts the phase of an enabled timer.
  void setInterval(unsigned intervalMs);
  unsigned interval() const { return intervalMs_; }
  void setEnabled(bool enabled);
  bool enabled() const { return source_ != 0; }

 private:
  static int Dispatch(void* self);
  void start();
  void stop();

  unsigned intervalMs_;
  unsigned speedup_;
  unsigned source_ = 0;
  std::function<void()> handler_;
};

}  // namespace vistrel

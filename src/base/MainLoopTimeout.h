#pragma once

#include <functional>

namespace vistrel {

// A one-shot timeout on the default main context. The source is removed when
// the timeout is cancelled, restarted or destroyed, so a handler never runs
// on an object that is gone.
class MainLoopTimeout {
 public:
  MainLoopTimeout() = default;
  ~MainLoopTimeout() { Cancel(); }
  MainLoopTimeout(const MainLoopTimeout&) = delete;
  MainLoopTimeout& operator=(const MainLoopTimeout&) = delete;

  // Runs the handler once after the interval; 0 runs it at the next idle
  // moment of the loop. A pending run is cancelled first.
  void Start(unsigned intervalMs, std::function<void()> handler);
  void Cancel();
  bool pending() const { return source_ != 0; }

 private:
  static int Fire(void* self);

  unsigned source_ = 0;
  std::function<void()> handler_;
};

}  // namespace vistrel

#include "base/Timer.h"

#include <glib.h>

#include <algorithm>

#include "base/ErrorGuard.h"

namespace vistrel {

Timer::Timer(unsigned intervalMs, bool enabled, unsigned speedup)
    : intervalMs_(intervalMs), speedup_(std::max(1u, speedup)) {
  if (enabled) start();
}

Timer::~Timer() { stop(); }

void Timer::setInterval(unsigned intervalMs) {
  intervalMs_ = intervalMs;
  if (enabled()) {
    stop();
    start();
  }
}

void Timer::setEnabled(bool enabled) {
  if (enabled == this->enabled()) return;
  if (enabled) {
    start();
  } else {
    stop();
  }
}

void Timer::start() {
  source_ = g_timeout_add(std::max(1u, intervalMs_ / speedup_), &Timer::Dispatch, this);
}

void Timer::stop() {
  if (source_ != 0) g_source_remove(source_);
  source_ = 0;
}

int Timer::Dispatch(void* self) {
  auto* timer = static_cast<Timer*>(self);
  const unsigned dispatching = timer->source_;
  if (timer->handler_) Guard(timer->handler_);
  // The handler may have switched the timer off, or off and on again, which
  // made a new source; this one then ends here.
  if (timer->source_ == dispatching) return G_SOURCE_CONTINUE;
  return G_SOURCE_REMOVE;
}

}  // namespace vistrel

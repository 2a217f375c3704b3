#pragma once

#include <glib.h>

#include <functional>

namespace vistrel::testing {

// Runs the main loop until the condition holds or the time is up; returns
// whether the condition held.
inline bool RunUntil(const std::function<bool()>& condition, unsigned timeoutMs = 10000) {
  const gint64 until = g_get_monotonic_time() + static_cast<gint64>(timeoutMs) * 1000;
  while (!condition()) {
    if (g_get_monotonic_time() > until) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  return true;
}

// Runs the main loop for a while.
inline void RunFor(unsigned ms) {
  RunUntil([] { return false; }, ms);
}

}  // namespace vistrel::testing

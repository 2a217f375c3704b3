#include "base/MainLoopTimeout.h"

#include <glib.h>

#include "base/ErrorGuard.h"

namespace vistrel {

void MainLoopTimeout::Start(unsigned intervalMs, std::function<void()> handler) {
  Cancel();
  handler_ = std::move(handler);
  source_ = intervalMs == 0 ? g_idle_add(&MainLoopTimeout::Fire, this)
                            : g_timeout_add(intervalMs, &MainLoopTimeout::Fire, this);
}

void MainLoopTimeout::Cancel() {
  if (source_ != 0) g_source_remove(source_);
  source_ = 0;
  handler_ = nullptr;
}

int MainLoopTimeout::Fire(void* self) {
  auto* timeout = static_cast<MainLoopTimeout*>(self);
  // The source ends here; the handler may start the timeout again, and may
  // even destroy it, so nothing of this object is touched after the call.
  timeout->source_ = 0;
  auto handler = std::move(timeout->handler_);
  timeout->handler_ = nullptr;
  if (handler) Guard(handler);
  return G_SOURCE_REMOVE;
}

}  // namespace vistrel

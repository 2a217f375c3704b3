/*
 * Receives SIGTERM and SIGINT as GLib main loop sources, so the handler runs as ordinary code that
 * may log and close windows.
 */
#include "app/StopOnSignals.h"

#include <glib-unix.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "base/ErrorGuard.h"
#include "base/Log.h"

namespace vistrel {

StopOnSignals::StopOnSignals(ExitDeadline& deadline, std::chrono::milliseconds grace,
                             std::function<void()> close)
    : deadline_(deadline), grace_(grace), close_(std::move(close)) {
  term_ = g_unix_signal_add(SIGTERM, &StopOnSignals::OnSignal, this);
  interrupt_ = g_unix_signal_add(SIGINT, &StopOnSignals::OnSignal, this);
}

StopOnSignals::~StopOnSignals() {
  if (term_) g_source_remove(term_);
  if (interrupt_) g_source_remove(interrupt_);
}

int StopOnSignals::OnSignal(void* data) {
  auto* self = static_cast<StopOnSignals*>(data);
  if (self->stopping_) {
    // Asked again: whoever asks twice does not want to wait.
    std::fflush(stderr);
    _exit(0);
  }
  self->stopping_ = true;
  Log("Stop requested", 3);
  // Armed before close_ runs, so that a close that hangs is bounded too.
  self->deadline_.Arm(self->grace_, 0);
  Guard(self->close_);
  // Keeps the source installed: a second signal must arrive here, and the destructor removes both
  // ids.
  return G_SOURCE_CONTINUE;
}

}  // namespace vistrel

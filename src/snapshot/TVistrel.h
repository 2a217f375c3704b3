#pragma once

#include <exception>
#include <functional>

#include "snapshot/SnapshotCapture.h"

namespace vistrel {

// The snapshot engine: captures the page that the browser shows into the
// thumbnail and, when asked, the full-size image. Captures never overlap: a
// capture asked for while one is in flight fails at once.
class TVistrel {
 public:
  TVistrel() = default;
  TVistrel(const TVistrel&) = delete;
  TVistrel& operator=(const TVistrel&) = delete;

  // The main window's state that captures use; set when the window exists.
  void SetContext(SnapshotContext context) { context_ = std::move(context); }

  // Starts a capture of the page shown; done runs once when it has ended,
  // with the error that left it or with nothing.
  void CreateSnapshot(std::function<void(std::exception_ptr)> done);
  bool Capturing() const { return capturing_; }

 private:
  SnapshotContext context_;
  bool capturing_ = false;
};

extern TVistrel* Vistrel;

}  // namespace vistrel

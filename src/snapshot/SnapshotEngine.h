#pragma once

#include <exception>
#include <functional>
#include <string>

#include "snapshot/SnapshotCapture.h"

namespace vistrel {

// Captures the page that the browser shows into the thumbnail and, when
// asked, the full-size image. Captures never overlap: a capture asked for
// while one is in flight fails at once.
class SnapshotEngine {
 public:
  SnapshotEngine(BrowserEngine& browser, Settings& settings, CaptureState& state);
  SnapshotEngine(const SnapshotEngine&) = delete;
  SnapshotEngine& operator=(const SnapshotEngine&) = delete;

  // Where a capture reports its progress (status panel 0) and asks for the
  // window to be painted again; set by the main window.
  void setStatusView(std::function<void(const std::string&)> setStatus,
                     std::function<void()> repaint);

  // Called as soon as a capture has put its new thumbnail into the state.
  void setThumbnailListener(std::function<void()> thumbnailMade) {
    context_.thumbnailMade = std::move(thumbnailMade);
  }

  // Starts a capture of the page shown; done runs once when it has ended,
  // with the error that left it or with nothing.
  void CreateSnapshot(std::function<void(std::exception_ptr)> done);
  bool Capturing() const { return capturing_; }

 private:
  SnapshotContext context_;
  bool capturing_ = false;
};

}  // namespace vistrel

#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "snapshot/CaptureTimings.h"
#include "snapshot/SnapshotCapture.h"

namespace vistrel {

// Captures the page that the browser shows into the thumbnail and, when
// asked, the full-size image. Captures never overlap: a capture asked for
// while one is in flight fails at once. Every capture ends, whatever the
// page does: its steps have time limits.
class SnapshotEngine {
 public:
  SnapshotEngine(BrowserEngine& browser, Settings& settings, CaptureState& state,
                 CaptureTimings timings = {}, ViewPlacement placement = ViewPlacement::InWindow);
  // A capture still in flight ends without its completion.
  ~SnapshotEngine();
  SnapshotEngine(const SnapshotEngine&) = delete;
  SnapshotEngine& operator=(const SnapshotEngine&) = delete;

  // Where a capture reports its progress (status panel 0) and asks for the
  // window to be painted again; set by the main window.
  void setStatusView(std::function<void(const std::string&)> setStatus,
                     std::function<void()> repaint);

  // Told of the thumbnail file of each capture that wrote one.
  void setSavedListener(std::function<void(const std::string& file)> saved) {
    context_.saved = std::move(saved);
  }

  // Called as soon as a capture has put its new thumbnail into the state.
  void setThumbnailListener(std::function<void()> thumbnailMade) {
    context_.thumbnailMade = std::move(thumbnailMade);
  }

  // Starts a capture of the page shown; done runs once when it has ended,
  // with the error that left it or with nothing. A CaptureFailure has been
  // logged and shown in the status bar already.
  void CreateSnapshot(std::function<void(std::exception_ptr)> done);
  bool Capturing() const { return capturing_; }

 private:
  SnapshotContext context_;
  CaptureTimings timings_;
  bool capturing_ = false;
  std::weak_ptr<SnapshotCapture> current_;
};

}  // namespace vistrel

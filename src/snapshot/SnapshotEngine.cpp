/*
 * Passes each capture request to a SnapshotCapture and admits one at a time through capturing_,
 * which the capture's completion clears. current_ is a weak reference, so it doesn't keep a
 * capture alive.
 */
#include "snapshot/SnapshotEngine.h"

#include "base/Error.h"

namespace vistrel {

SnapshotEngine::SnapshotEngine(BrowserEngine& browser, Settings& settings, CaptureState& state,
                               CaptureTimings timings, ViewPlacement placement)
    : context_{browser, settings, state, {}, {}, {}, {}, placement}, timings_(timings) {}

SnapshotEngine::~SnapshotEngine() {
  // The completion uses this engine, so a capture still running must be ended before the members
  // go; one already destroyed yields null here.
  if (std::shared_ptr<SnapshotCapture> capture = current_.lock()) capture->Abandon();
}

void SnapshotEngine::setStatusView(std::function<void(const std::string&)> setStatus,
                                   std::function<void()> repaint) {
  context_.setStatus = std::move(setStatus);
  context_.repaint = std::move(repaint);
}

void SnapshotEngine::CreateSnapshot(std::function<void(std::exception_ptr)> done) {
  if (capturing_) {
    if (done) done(std::make_exception_ptr(Error("Es läuft bereits ein Snapshot")));
    return;
  }
  capturing_ = true;
  current_ = SnapshotCapture::Start(context_, timings_, [this, done](std::exception_ptr error) {
    // Cleared before done runs, so done may itself request the next capture.
    capturing_ = false;
    if (done) done(error);
  });
}

}  // namespace vistrel

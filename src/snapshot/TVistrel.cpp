/*
 * Refuses a capture while one runs or no browser is set; otherwise starts it and passes its
 * outcome on.
 */
#include "snapshot/TVistrel.h"

#include "base/Error.h"

namespace vistrel {

void TVistrel::CreateSnapshot(std::function<void(std::exception_ptr)> done) {
  if (capturing_) {
    if (done) done(std::make_exception_ptr(Error("Es läuft bereits ein Snapshot")));
    return;
  }
  if (!context_.browser) {
    if (done) done(std::make_exception_ptr(Error("Kein Browser für den Snapshot")));
    return;
  }
  capturing_ = true;
  SnapshotCapture::Start(context_, [this, done](std::exception_ptr error) {
    // Cleared before done runs, so done can start the next capture.
    capturing_ = false;
    if (done) done(error);
  });
}

}  // namespace vistrel

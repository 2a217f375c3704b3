#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/CaptureTicket.h"
#include "base/ReadyState.h"

namespace vistrel {

// What the HTTP service needs of the main window. Every call is made on the
// main loop thread and returns at once; none of them waits for a capture.
class SnapshotHost {
 public:
  virtual ~SnapshotHost() = default;

  // Replaces the source image and the thumbnail by empty images.
  virtual void EmptyImages() = 0;
  // Appends the address to the capture queue (also when it is empty) and
  // switches the queue timer on; a timer that is on already keeps its phase.
  // The ticket names this address's capture and no other. An address whose
  // waiter is gone (gone() true; empty: stays) by its turn is never loaded.
  virtual CaptureTicket QueueAddress(const std::string& url, std::function<bool()> gone) = 0;
  // How far the page shown has loaded.
  virtual ReadyState PageReadyState() const = 0;
  // What became of the ticket's address so far.
  virtual CaptureOutcome Outcome(CaptureTicket ticket) const = 0;
  // The thumbnail of the ticket's page (Outcome Captured) as a complete JPEG
  // file at the image's own quality. Throws vistrel::Error when it cannot be
  // encoded.
  virtual std::vector<std::uint8_t> EncodeThumbnail(CaptureTicket ticket) const = 0;
  // Clears the busy flag, so the queue timer takes the next address even if a
  // capture was running.
  virtual void ClearBusy() = 0;
  // Nobody will ask about the ticket again; what is kept for it goes.
  virtual void Release(CaptureTicket ticket) = 0;
  // Sets what the host calls, on the main loop, when a capture has settled an address or
  // the page's ready state may have changed, so that a waiting request looks
  // again at once instead of at the end of its wait round; empty to stop. A
  // host that never calls it leaves the requests to their rounds.
  virtual void SetChangeListener(std::function<void()> changed) { (void)changed; }
  // True for a host that captures several addresses at once, each on its
  // own and none on the page shown: a request then only queues its address
  // and waits for its outcome, with no images to empty, no busy flag to
  // clear and no ready state to wait for, and requests do not wait for
  // each other.
  virtual bool ServesSideBySide() const { return false; }
};

}  // namespace vistrel

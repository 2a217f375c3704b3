#include "browser/PageOwnership.h"

#include <utility>

namespace vistrel {

void PageOwnership::Requested(CaptureTicket ticket) { requested_ = ticket; }

void PageOwnership::LoadStarted() {
  if (requested_ != kNoTicket) {
    owner_ = std::exchange(requested_, kNoTicket);
  } else if (!(owner_ != kNoTicket && committed_)) {
    // Only the owner's own document may send the page on; anything else
    // replaced the owner's load.
    owner_ = kNoTicket;
  }
  committed_ = false;
}

void PageOwnership::LoadCommitted() {
  if (owner_ != kNoTicket) committed_ = true;
}

CaptureTicket PageOwnership::LoadFailed() {
  committed_ = false;
  return std::exchange(owner_, kNoTicket);
}

CaptureTicket PageOwnership::TakeCompletePage() {
  committed_ = false;
  return std::exchange(owner_, kNoTicket);
}

}  // namespace vistrel

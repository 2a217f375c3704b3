#include "browser/PageOwnership.h"

#include <utility>

namespace vistrel {

void PageOwnership::Requested(CaptureTicket ticket, std::string uri) {
  requested_ = ticket;
  requestedUri_ = std::move(uri);
  navigationSeen_ = false;
}

CaptureTicket PageOwnership::NavigationStarting(const std::string& uri) {
  if (requested_ != kNoTicket) {
    if (uri == requestedUri_ && !navigationSeen_) {
      navigationSeen_ = true;
      return kNoTicket;
    }
    if (!navigationSeen_) return kNoTicket;  // began before the ticket's was asked for
    owner_ = kNoTicket;
    return std::exchange(requested_, kNoTicket);
  }
  if (owner_ != kNoTicket && !committed_) {
    // The page shown before navigates while the ticket's document is on its way.
    return std::exchange(owner_, kNoTicket);
  }
  return kNoTicket;
}

CaptureTicket PageOwnership::LoadStarted() {
  if (requested_ != kNoTicket) {
    committed_ = false;
    if (navigationSeen_) {
      owner_ = std::exchange(requested_, kNoTicket);
      return kNoTicket;
    }
    // Another load started before the ticket's navigation even began: it
    // won, or the ticket's is still to come; asking again is right either way.
    owner_ = kNoTicket;
    return std::exchange(requested_, kNoTicket);
  }
  if (owner_ != kNoTicket && committed_) {
    // The owner's own document sends the page on.
    committed_ = false;
    return kNoTicket;
  }
  const CaptureTicket replaced = std::exchange(owner_, kNoTicket);
  committed_ = false;
  return replaced;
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

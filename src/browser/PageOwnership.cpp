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

CaptureTicket PageOwnership::LoadStarted(const std::string& uri) {
  if (requested_ != kNoTicket) {
    committed_ = false;
    // A load of the very address asked for shows what the address shows,
    // even when an earlier request's navigation started it (a server slow
    // to answer while the address is asked for again).
    if (navigationSeen_ || uri == requestedUri_) {
      owner_ = std::exchange(requested_, kNoTicket);
      return kNoTicket;
    }
    // The browser's own blank page, asked for before the ticket (the window's
    // first page, which has no address yet), loads while the ticket's
    // navigation waits its turn.
    if (uri.empty() || uri.starts_with("about:")) return kNoTicket;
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

PageOwnership::ProcessEnd PageOwnership::ProcessEnded() {
  ProcessEnd end;
  if (requested_ != kNoTicket) {
    end.cutShort = std::exchange(requested_, kNoTicket);
  } else if (owner_ != kNoTicket && !committed_) {
    end.cutShort = owner_;
  } else {
    end.charged = owner_;
  }
  owner_ = kNoTicket;
  committed_ = false;
  navigationSeen_ = false;
  return end;
}

CaptureTicket PageOwnership::TakeCompletePage() {
  committed_ = false;
  return std::exchange(owner_, kNoTicket);
}

}  // namespace vistrel

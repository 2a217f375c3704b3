#pragma once

#include "base/CaptureTicket.h"

namespace vistrel {

// Tells which queued address the page shown came from, from the loads of the
// page itself (never of its frames, never the engine's error page). The
// first load that starts after the queue has asked for a ticket's address is
// that ticket's; so is everything that load turns into before its page has
// been captured: the server's redirects, and the page sending itself on (a
// script or a refresh) once its document has arrived. Any other load (the
// user browsing, a page the queue never asked for reloading itself, a load
// that replaces the ticket's before its document arrived) belongs to no
// ticket, so its capture is never taken for the ticket's.
class PageOwnership {
 public:
  // The queue is about to load the ticket's address.
  void Requested(CaptureTicket ticket);
  // A load of the page has started.
  void LoadStarted();
  // The loading page's document has arrived.
  void LoadCommitted();
  // The page's load failed: the ticket it belonged to, or kNoTicket. The
  // page shown then belongs to nobody.
  CaptureTicket LoadFailed();
  // The ticket of the page now complete, for the capture about to start;
  // given once, so a later capture of the same page (it reloaded itself) is
  // nobody's.
  CaptureTicket TakeCompletePage();

 private:
  CaptureTicket requested_ = kNoTicket;  // asked for, its load not started yet
  CaptureTicket owner_ = kNoTicket;      // the ticket of the page loading or shown
  bool committed_ = false;               // the owner's document has arrived
};

}  // namespace vistrel

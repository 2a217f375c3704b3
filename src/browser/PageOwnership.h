#pragma once

#include <string>

#include "base/CaptureTicket.h"

namespace vistrel {

// Tells which queued address the page shown came from. The load of the page
// itself (never of a frame, never the engine's error page) that the browser
// starts for the address the queue asked for is that ticket's; so is
// everything that load turns into before its page has been captured: the
// server's redirects, and the page sending itself on (a script or a
// refresh) once its document has arrived. Any other load (the user
// browsing, a page the queue never asked for reloading itself) belongs to no
// ticket, so its capture is never taken for the ticket's.
//
// Until the ticket's document arrives, the page shown before is still alive
// and may navigate itself; the newest navigation wins. So a navigation to
// any other address in that time replaces the ticket's load, and the
// ticket is handed back to have its address asked for again.
class PageOwnership {
 public:
  // The queue has asked the browser for the ticket's address; uri is that
  // address as the browser writes it.
  void Requested(CaptureTicket ticket, std::string uri);
  // The browser is about to navigate the page or a frame to uri. Returns the
  // ticket whose load this replaces, or kNoTicket.
  CaptureTicket NavigationStarting(const std::string& uri);
  // A load of the page has started, of uri. Returns the ticket whose load
  // another one replaced before that load's document arrived, or kNoTicket.
  CaptureTicket LoadStarted(const std::string& uri);
  // The loading page's document has arrived.
  void LoadCommitted();
  // The page's load failed: the ticket it belonged to, or kNoTicket. The
  // page shown then belongs to nobody.
  CaptureTicket LoadFailed();
  // The page's process has ended: the ticket whose document was in it
  // (charged), and the one asked for or loading whose document was not
  // there yet (cutShort), which lost nothing of its own. The page shown
  // then belongs to nobody.
  struct ProcessEnd {
    CaptureTicket charged = kNoTicket;
    CaptureTicket cutShort = kNoTicket;
  };
  ProcessEnd ProcessEnded();
  // The ticket of the page now complete, for the capture about to start;
  // given once, so a later capture of the same page (it reloaded itself) is
  // nobody's.
  CaptureTicket TakeCompletePage();

 private:
  // Asked for; its load has not started yet.
  CaptureTicket requested_ = kNoTicket;
  std::string requestedUri_;
  bool navigationSeen_ = false;  // the browser has begun the requested navigation
  // The ticket of the page loading or shown.
  CaptureTicket owner_ = kNoTicket;
  bool committed_ = false;  // the owner's document has arrived
};

}  // namespace vistrel

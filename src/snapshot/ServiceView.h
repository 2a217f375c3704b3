#pragma once

#include <sigc++/sigc++.h>

#include <exception>
#include <functional>
#include <string>

#include "base/CaptureTicket.h"
#include "base/MainLoopTimeout.h"
#include "browser/BrowserEngine.h"
#include "snapshot/CaptureState.h"
#include "snapshot/CaptureTimings.h"
#include "snapshot/SnapshotEngine.h"

namespace vistrel {

class AddressFence;
class JpegImage;
class Settings;

// What every service view is made with.
struct ServiceViewSetup {
  PageLimits limits;
  Compositing compositing = Compositing::Off;
  const AddressFence* fence = nullptr;  // outlives the views when given
  CaptureTimings timings;
  // The load timeout in seconds, asked at each load; empty: no limit.
  std::function<int()> loadTimeoutSeconds;
};

// Whoever hands a service view its addresses, and learns what became of them.
class ServiceViewOwner {
 public:
  virtual ~ServiceViewOwner() = default;
  // The ticket's address has an outcome other than Captured.
  virtual void Settle(CaptureTicket ticket, CaptureStatus status, CaptureProblem problem,
                      const std::string& reason) = 0;
  // The ticket's page has its thumbnail.
  virtual void KeepThumbnail(CaptureTicket ticket, const JpegImage& thumbnail) = 0;
  // The ticket's capture has ended: with the error that ended it or none,
  // the thumbnail file it wrote (empty: none) and, when it made no
  // thumbnail, why.
  virtual void CaptureEnded(CaptureTicket ticket, std::exception_ptr error, const std::string& file,
                            const std::string& noThumbnail) = 0;
  // A load failed, as the window's service tells it.
  virtual void LoadFailed(const std::string& url, CaptureProblem problem,
                          const std::string& reason) = 0;
  // The view is on the blank page again and takes the next address.
  virtual void ViewFree() = 0;
};

// One browser of the HTTP service's own, with its own capture. Its view is
// made in an offscreen window of the capture size and never leaves it, so a
// capture of that size moves and resizes nothing; the scrollbars are hidden
// by the engine's style sheet. A capture starts from the engine's events,
// once the page and every frame in it have finished. After each address,
// captured or not, the view loads the blank page, so no page runs on
// between addresses; that load is never taken for an address.
class ServiceView : public sigc::trackable {
 public:
  ServiceView(Settings& settings, const ServiceViewSetup& setup, ServiceViewOwner& owner);
  ~ServiceView();
  ServiceView(const ServiceView&) = delete;
  ServiceView& operator=(const ServiceView&) = delete;

  bool Free() const { return phase_ == Phase::Free; }
  // Loads the address for the ticket and captures its page; only when Free.
  void Take(CaptureTicket ticket, const std::string& address);

  BrowserEngine& browser() { return browser_; }

 private:
  enum class Phase {
    Free,       // on the blank page, waiting for an address
    Loading,    // loading the ticket's address
    Capturing,  // capturing its page
    Blanking,   // loading the blank page after it
  };

  void Connect();
  // The load moved on: in Loading a complete page is captured, in Blanking
  // the blank page frees the view.
  void LoadMoved();
  void Capture();
  void AfterCapture(std::exception_ptr error);
  void FailLoad(const std::string& url, CaptureProblem problem, const std::string& reason);
  void Blank();
  void Freed();
  // Runs the step from the loop, outside the engine's own callbacks.
  void Later(void (ServiceView::*step)());

  Settings& settings_;
  ServiceViewOwner& owner_;
  CaptureState state_;
  BrowserEngine browser_;
  SnapshotEngine snapshots_;
  Phase phase_ = Phase::Free;
  CaptureTicket ticket_ = kNoTicket;
  std::string address_;
  // A load of a page other than the blank one has started since the
  // address was handed to the engine, or, in Blanking, the blank page's.
  bool started_ = false;
  MainLoopTimeout step_;
};

}  // namespace vistrel

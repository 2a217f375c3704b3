#pragma once

#include <sigc++/sigc++.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/CaptureTicket.h"
#include "base/MainLoopTimeout.h"
#include "browser/CaptureQueue.h"
#include "server/SnapshotHost.h"
#include "snapshot/ServiceView.h"

namespace vistrel {

class Settings;

// The HTTP service's own views (ServiceViews of them), which serve
// requests side by side while the window's browser is left to the user
// and the batch. Each address gets a ticket and goes to the first free
// view in arrival order; one whose waiter has gone, or whose ticket was
// released, before a view is free for it is dropped and never loaded. A
// capture that has begun is finished, its file written, whoever still
// waits for it.
class ServiceViewPool : public SnapshotHost, private ServiceViewOwner {
 public:
  ServiceViewPool(Settings& settings, int views, ServiceViewSetup setup);
  ~ServiceViewPool() override;
  ServiceViewPool(const ServiceViewPool&) = delete;
  ServiceViewPool& operator=(const ServiceViewPool&) = delete;

  std::size_t views() const { return views_.size(); }
  // The ticket's job until it is released; nullptr for an unknown ticket.
  const CaptureJob* Job(CaptureTicket ticket) const;
  // Addresses not yet handed to a view.
  std::size_t waiting() const { return pending_.size(); }

  // A load failed: the address, what kind of failure, and the engine's
  // reason, as the window's service tells it.
  sigc::signal<void(const std::string&, CaptureProblem, const std::string&)> loadFailed;
  // A view has taken the ticket's address and begins to load it.
  sigc::signal<void(CaptureTicket)> addressTaken;

  // SnapshotHost. The images are each view's own, and no busy flag holds
  // anything back: emptying and clearing have nothing to do.
  void EmptyImages() override {}
  CaptureTicket QueueAddress(const std::string& url, std::function<bool()> gone) override;
  // Nobody waits for a page here; each address's outcome is all there is.
  ReadyState PageReadyState() const override { return ReadyState::Complete; }
  CaptureOutcome Outcome(CaptureTicket ticket) const override;
  std::vector<std::uint8_t> EncodeThumbnail(CaptureTicket ticket) const override;
  void ClearBusy() override {}
  void Release(CaptureTicket ticket) override;
  void SetChangeListener(std::function<void()> changed) override { changed_ = std::move(changed); }
  bool ServesSideBySide() const override { return true; }

 private:
  // Hands waiting addresses to the free views, from the loop.
  void Dispatch();
  CaptureJob* Find(CaptureTicket ticket);
  void Changed();

  // ServiceViewOwner
  void Settle(CaptureTicket ticket, CaptureStatus status, CaptureProblem problem,
              const std::string& reason) override;
  void KeepThumbnail(CaptureTicket ticket, const JpegImage& thumbnail) override;
  void CaptureEnded(CaptureTicket ticket, std::exception_ptr error, const std::string& file,
                    const std::string& noThumbnail) override;
  void LoadFailed(const std::string& url, CaptureProblem problem,
                  const std::string& reason) override;
  void ViewFree() override;

  std::unordered_map<CaptureTicket, CaptureJob> jobs_;
  std::deque<QueuedAddress> pending_;
  CaptureTicket nextTicket_ = 1;
  std::function<void()> changed_;
  MainLoopTimeout dispatch_;
  // Last: a view still capturing as the pool goes finds the pool whole.
  std::vector<std::unique_ptr<ServiceView>> views_;
};

}  // namespace vistrel

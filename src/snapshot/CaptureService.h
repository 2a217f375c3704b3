#pragma once

#include <sigc++/sigc++.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/CaptureTicket.h"
#include "browser/CaptureQueue.h"
#include "server/SnapshotHost.h"
#include "snapshot/CaptureFiles.h"

namespace vistrel {

class BrowserEngine;
class CaptureView;
class SnapshotEngine;
struct CaptureState;

// The capture service: the queue of addresses, each one's job and kept
// thumbnail, and the browser's events that move them on. The HTTP service,
// the batch and the command line all capture through it; a window only
// shows what it does (CaptureView). Built before the window, so that its
// handlers of the browser's events run before the window's.
class CaptureService : public SnapshotHost, private CaptureQueueHost, public sigc::trackable {
 public:
  // timerSpeedup runs the queue's timers faster, for tests.
  CaptureService(BrowserEngine& browser, SnapshotEngine& snapshots, CaptureState& state,
                 unsigned timerSpeedup = 1, CapturePacing pacing = {});
  ~CaptureService() override;
  CaptureService(const CaptureService&) = delete;
  CaptureService& operator=(const CaptureService&) = delete;

  // Who shows the service's work; nullptr for nobody. The view outlives
  // the setting or clears it.
  void setView(CaptureView* view) { view_ = view; }
  // Whether the captures of appended addresses (the HTTP service's
  // requests) write their files; batch lines and the page shown always do.
  void setRequestFiles(CaptureFiles files) { requestFiles_ = files; }

  CaptureQueue& queue() { return queue_; }
  const CaptureQueue& queue() const { return queue_; }
  // True while an address has been taken or is waiting its turn.
  bool Working() const { return queue_.busy() || !queue_.pending().empty(); }
  const CaptureJob* Job(CaptureTicket ticket) const { return queue_.Job(ticket); }

  // Loads what was typed or queued; a text that names nothing ends like a
  // failed navigation.
  void NavigateTo(const std::string& text);
  // Empties the queue and the images and shows the blank page.
  void Reset();
  // Stops the queue's timers, for the close of the program.
  void Stop() { queue_.Stop(); }

  // A load of the page failed, or the engine refused its address outright:
  // the address, what kind of failure, and the engine's reason (none for a
  // refused address). Whoever runs the service words it for its user.
  sigc::signal<void(const std::string&, CaptureProblem, const std::string&)> loadFailed;

  // SnapshotHost
  void EmptyImages() override;
  CaptureTicket QueueAddress(const std::string& url, const CaptureOptions& options,
                             std::function<bool()> gone) override;
  Load CurrentLoad() const override;
  ReadyState PageReadyState() const override;
  CaptureOutcome Outcome(CaptureTicket ticket) const override;
  std::vector<std::uint8_t> EncodeThumbnail(CaptureTicket ticket) const override;
  void ClearBusy() override;
  void Release(CaptureTicket ticket) override;
  void SetChangeListener(std::function<void()> changed) override;

 private:
  void ConnectBrowser();
  void OnBeforeNavigate(const std::string& url);
  void FailLoad(const std::string& url, CaptureProblem problem, const std::string& reason);
  // The page's process ended, while loading or showing url.
  void EndProcess(const std::string& url, const std::string& reason);
  // Tells the HTTP service that a capture ended or the page's state moved.
  void TellOfChange();

  // CaptureQueueHost
  ReadyState PageReadyState() override;
  std::string LocationURL() override;
  std::string LocationName() override;
  void Navigate(const std::string& address) override;
  void SetAddressText(const std::string& text) override;
  void SetCaption(const std::string& caption) override;
  void ShowCaptureStarting() override;
  void SetSnapshotEnabled(bool enabled) override;
  bool Capturing() override;
  void CreateSnapshot(std::function<void(std::exception_ptr)> done) override;
  const JpegImage& Thumbnail() override;
  std::string ThumbnailFile() override;
  std::string ThumbnailFailure() override;
  std::vector<std::string> BatchLines() override;
  void FlipPager() override;
  void OutcomeSettled() override { TellOfChange(); }
  void PageNotLoaded(const std::string& address) override;
  PageFacts LoadedPage() override;
  void UseLoadOptions(const CaptureOptions& options) override;

  BrowserEngine& browser_;
  SnapshotEngine& snapshots_;
  CaptureState& state_;
  CaptureView* view_ = nullptr;
  CaptureFiles requestFiles_ = CaptureFiles::Written;
  CaptureQueue queue_;
  std::function<void()> changed_;
  // The toolkit's dark preference from before a capture changed it; empty
  // while nothing is changed.
  std::optional<bool> savedDark_;
};

}  // namespace vistrel

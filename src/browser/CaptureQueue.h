#pragma once

#include <deque>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/CaptureTicket.h"
#include "base/ReadyState.h"
#include "base/Timer.h"
#include "browser/PageOwnership.h"
#include "image/JpegImage.h"
#include "settings/CaptureOptions.h"

namespace vistrel {

// The page's main document as it arrived: its HTTP status (0: none) and its
// address after redirects.
struct PageFacts {
  int status = 0;
  std::string address;
};

// What the capture queue needs of the main window and its browser.
class CaptureQueueHost {
 public:
  virtual ~CaptureQueueHost() = default;
  virtual ReadyState PageReadyState() = 0;
  virtual std::string LocationURL() = 0;
  virtual std::string LocationName() = 0;
  // Loads an address; an address that cannot be loaded ends like a failed navigation.
  virtual void Navigate(const std::string& address) = 0;
  virtual void SetAddressText(const std::string& text) = 0;
  virtual void SetCaption(const std::string& caption) = 0;
  // Hides the progress bar and shows "Create Snapshot ... " at once.
  virtual void ShowCaptureStarting() = 0;
  virtual void SetSnapshotEnabled(bool enabled) = 0;
  virtual bool Capturing() = 0;
  virtual void CreateSnapshot(std::function<void(std::exception_ptr)> done) = 0;
  // The thumbnail of the capture under way or just ended; empty when it made none.
  virtual const JpegImage& Thumbnail() = 0;
  // The file that capture wrote its thumbnail to; empty when none.
  virtual std::string ThumbnailFile() = 0;
  // Why that capture made no thumbnail, in the words of its log line; empty
  // when it does not say.
  virtual std::string ThumbnailFailure() { return {}; }
  virtual std::vector<std::string> BatchLines() = 0;
  // Shows the browser page and straight back the batch page.
  virtual void FlipPager() = 0;
  // An appended address has its outcome now.
  virtual void OutcomeSettled() {}
  // The engine refused the address outright and stayed on the blank page;
  // told once, as a failed load is.
  virtual void PageNotLoaded(const std::string& /*address*/) {}
  // The page shown, as its main document arrived.
  virtual PageFacts LoadedPage() { return {}; }
  // What the next load sends and shows the page with (its user agent, its
  // colour scheme); empty options put the browser's own back. Called before
  // each load the queue asks for and after each capture.
  virtual void UseLoadOptions(const CaptureOptions& options) { (void)options; }
};

// One address waiting its turn.
struct QueuedAddress {
  std::string address;
  CaptureTicket ticket = kNoTicket;
  bool fromBatch = false;  // a batch line, which requests go ahead of
};

// What the queue knows of an appended address until it is released.
struct CaptureJob {
  std::string address;
  bool fromBatch = false;  // a batch line's, not an appended address's
  // Tells whether whoever waits for it has left; empty for one who stays.
  std::function<bool()> gone;
  // What its capture asks for over the settings.
  CaptureOptions options;
  CaptureOutcome outcome;
  int navigations = 0;  // how often its address was asked for
  JpegImage thumbnail;  // its page's, once Captured
  // Its capture has ended, files written or not; file names the thumbnail's.
  bool ended = false;
  std::string file;
};

// Who follows the queue's jobs from outside: a batch keeps its lines' marks
// by them. Told after the change; it may release the job then.
class CaptureQueueWatcher {
 public:
  virtual ~CaptureQueueWatcher() = default;
  // The job was taken for loading, settled, or its capture ended.
  virtual void JobMoved(CaptureTicket ticket) = 0;
  // The queue found nothing to take and went off.
  virtual void QueueIdle() = 0;
};

// How often the queue timer takes the next address and the ready-state timer
// looks at the page, in ms.
struct CapturePacing {
  unsigned queueMs = 1000;
  unsigned readyMs = 500;
};

// The capture queue and its two timers: the queue timer takes the next
// address when no capture is under way, the ready-state timer captures the
// page once the browser reports it complete. A capture is asynchronous: while
// one is in flight, ticks do nothing, and the busy flag is cleared when it ends,
// however it ends. A capture that failed and has said so (a CaptureFailure) is
// not reported again.
class CaptureQueue {
 public:
  // timerSpeedup runs both timers faster, for tests.
  explicit CaptureQueue(CaptureQueueHost& host, unsigned timerSpeedup = 1,
                        CapturePacing pacing = {});
  CaptureQueue(const CaptureQueue&) = delete;
  CaptureQueue& operator=(const CaptureQueue&) = delete;

  // The addresses still to be loaded, the next one first.
  const std::deque<QueuedAddress>& pending() const { return pending_; }
  // Set while an address has been taken and its page is not yet captured.
  bool busy() const { return busy_; }
  void setBusy(bool busy) { busy_ = busy; }
  // Captures the page once it is complete; armed by each navigation.
  Timer& readyTimer() { return readyTimer_; }
  // Takes the next address.
  Timer& queueTimer() { return queueTimer_; }

  void OnReadyTimer();
  void OnQueueTimer();
  // Starts a batch from the batch list, replacing the batch lines still
  // queued; appended addresses keep their places ahead of it.
  // Each line gets a ticket, in the list's order; whoever starts the batch
  // releases them (BatchRun does).
  std::vector<CaptureTicket> StartBatch();
  // Takes the tickets' addresses out of the queue if they still wait; their
  // jobs stay until released.
  void Withdraw(const std::vector<CaptureTicket>& tickets);
  // Nullptr for nobody. The watcher outlives the setting or clears it.
  void setWatcher(CaptureQueueWatcher* watcher) { watcher_ = watcher; }
  // Captures the page shown at once, unless a capture is in flight.
  void CaptureNow();
  // Queues one address behind the appended ones still waiting and ahead of
  // every batch line, and switches the queue timer on. Its ticket tells
  // what became of it (Outcome) until it is released.
  // An address whose waiter has gone (gone() true) or whose ticket was
  // released before its turn is dropped, never navigated.
  CaptureTicket Append(const std::string& address, std::function<bool()> gone = {},
                       CaptureOptions options = {});
  // The job of the capture in flight; nullptr when it has none (a capture
  // the user asked for) or none runs.
  const CaptureJob* CapturingJob() const { return Job(capturing_); }
  CaptureOutcome Outcome(CaptureTicket ticket) const;
  // The ticket's job until it is released; nullptr for an unknown ticket.
  const CaptureJob* Job(CaptureTicket ticket) const;
  // The ticket whose page is being captured; kNoTicket when none is.
  CaptureTicket capturingTicket() const { return capturing_; }
  void Release(CaptureTicket ticket);
  // Drops every address still queued.
  void Clear() { pending_.clear(); }
  // The browser's loads of the page itself (not of its frames, not its error
  // page): which queued address a capture belongs to follows from them. An
  // appended address whose load another one replaced (the page shown before
  // navigating itself) is asked for again, a few times at most.
  void NavigationStarting(const std::string& uri);
  void LoadStarted(const std::string& uri);
  void LoadCommitted();
  // A navigation failed or turned into a download: the busy state ends so
  // the queue goes on, the address's ticket fails with the reason, and what
  // the browser shows now (its error page, or the page before) is not
  // captured.
  void NavigationFailed(CaptureProblem problem, const std::string& reason);
  // A load ran out of time and was stopped: it ends like a failed
  // navigation, and what the browser shows instead is not captured.
  void LoadTimedOut();
  // The page's process ended. The ticket whose document was in it fails
  // with the reason; one whose document had not arrived yet (the page
  // before was still in the process) lost nothing of its own and is asked
  // for again. Returns whether a page was failed, which is worth telling.
  bool ProcessEnded(CaptureProblem problem, const std::string& reason);
  // Stops both timers, for the close of the main window.
  void Stop();
  // The running capture has its thumbnail, before the view is back and the
  // files are written: the address it belongs to is settled now, so that
  // whoever waits for it is answered at once.
  void ThumbnailMade();

 private:
  void AfterCapture(CaptureTicket owner, std::exception_ptr error);
  void UpdateSnapshotCommand();
  void Settle(CaptureTicket ticket, CaptureStatus status, CaptureProblem problem,
              const std::string& reason);
  // Settles the job as Captured with the host's thumbnail, copied once.
  bool KeepThumbnail(CaptureTicket ticket, CaptureJob& job);
  void AskAgain(CaptureTicket ticket);
  // Takes the addresses nobody waits for any more off the head of the queue.
  void DropUnwanted();
  CaptureJob* Find(CaptureTicket ticket);

  void TellWatcher(CaptureTicket ticket);

  CaptureQueueHost& host_;
  CaptureQueueWatcher* watcher_ = nullptr;
  std::deque<QueuedAddress> pending_;
  std::unordered_map<CaptureTicket, CaptureJob> jobs_;
  CaptureTicket nextTicket_ = 1;
  std::optional<CaptureTicket> navigating_;  // set while the queue's Navigate runs
  CaptureTicket capturing_ = kNoTicket;      // the owner of the capture in flight
  PageOwnership ownership_;
  // The last load failed: the page shown is the engine's error page or the
  // page from before, and neither is captured.
  bool pageFailed_ = false;
  bool busy_ = false;
  Timer readyTimer_;
  Timer queueTimer_;
};

}  // namespace vistrel

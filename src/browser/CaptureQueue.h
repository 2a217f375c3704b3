#pragma once

#include <deque>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "base/ReadyState.h"
#include "base/Timer.h"

namespace vistrel {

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
  virtual std::vector<std::string> BatchLines() = 0;
  // Shows the browser page and straight back the batch page.
  virtual void FlipPager() = 0;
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
  explicit CaptureQueue(CaptureQueueHost& host, unsigned timerSpeedup = 1);
  CaptureQueue(const CaptureQueue&) = delete;
  CaptureQueue& operator=(const CaptureQueue&) = delete;

  // The addresses still to be loaded, the next one first.
  const std::deque<std::string>& pending() const { return pending_; }
  // Set while an address has been taken and its page is not yet captured.
  bool busy() const { return busy_; }
  void setBusy(bool busy) { busy_ = busy; }
  // Captures the page once it is complete; armed by each navigation.
  Timer& readyTimer() { return readyTimer_; }
  // Takes the next address.
  Timer& queueTimer() { return queueTimer_; }

  void OnReadyTimer();
  void OnQueueTimer();
  // Starts a batch from the batch list, replacing what is still queued.
  void StartBatch();
  // Captures the page shown at once, unless a capture is in flight.
  void CaptureNow();
  // Appends one address and switches the queue timer on.
  void Append(const std::string& address);
  // Drops every address still queued.
  void Clear() { pending_.clear(); }
  // A navigation failed: the busy state ends so the queue goes on.
  void NavigationFailed();
  // A load ran out of time and was stopped: it ends like a failed
  // navigation, and what the browser shows instead is not captured.
  void LoadTimedOut();
  // Stops both timers, for the close of the main window.
  void Stop();

 private:
  void AfterCapture(std::exception_ptr error);
  void UpdateSnapshotCommand();

  CaptureQueueHost& host_;
  std::deque<std::string> pending_;
  bool busy_ = false;
  Timer readyTimer_;
  Timer queueTimer_;
};

// The lines of a text as a list box holds them: split at line breaks, empty
// lines kept, no line after a final break.
std::vector<std::string> SplitLines(const std::string& text);

}  // namespace vistrel

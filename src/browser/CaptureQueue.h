#pragma once

#include <deque>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "base/Timer.h"

namespace vistrel {

// What the capture queue needs of the main window and its browser.
class CaptureQueueHost {
 public:
  virtual ~CaptureQueueHost() = default;
  virtual int ReadyState() = 0;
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
// one is in flight, ticks do nothing, and Working is cleared when it ends.
class CaptureQueue {
 public:
  explicit CaptureQueue(CaptureQueueHost& host);

  std::deque<std::string> FStrings;
  bool Working = false;
  Timer Timer1{500, false};  // ready state
  Timer Timer2{1000, true};  // queue

  void Timer1Timer();
  void Timer2Timer();
  // Starts a batch from the batch list, replacing what is still queued.
  void btnBatchSnapshotsClick();
  // Captures the page shown at once, unless a capture is in flight.
  void btnSnapshotClick();
  // Appends one address and switches the queue timer on.
  void Append(const std::string& address);
  // A navigation failed: the busy state ends so the queue goes on.
  void NavigationFailed();
  // Stops both timers, for the close of the main window.
  void Stop();

 private:
  void AfterCapture(std::exception_ptr error);
  void UpdateSnapshotCommand();

  CaptureQueueHost& host_;
};

// The lines of a text as a list box holds them: split at line breaks, empty
// lines kept, no line after a final break.
std::vector<std::string> SplitLines(const std::string& text);

}  // namespace vistrel

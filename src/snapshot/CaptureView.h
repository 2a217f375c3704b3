#pragma once

#include <string>
#include <vector>

namespace vistrel {

// What the capture service shows of its work, and asks of whoever shows it:
// the main window. A service nobody shows (the command line, tests) has none.
class CaptureView {
 public:
  virtual ~CaptureView() = default;
  virtual void SetAddressText(const std::string& text) = 0;
  // The page's title; empty when it has none.
  virtual void SetCaption(const std::string& caption) = 0;
  // Hides the progress bar and shows "Create Snapshot ... " at once.
  virtual void ShowCaptureStarting() = 0;
  virtual void SetSnapshotEnabled(bool enabled) = 0;
  virtual std::vector<std::string> BatchLines() = 0;
  // Shows the browser page and straight back the batch page.
  virtual void FlipPager() = 0;
  virtual void ShowStatusText(const std::string& text) = 0;
};

}  // namespace vistrel

#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "browser/BrowserEngine.h"
#include "image/Bitmap.h"
#include "snapshot/CaptureGeometry.h"
#include "snapshot/CaptureState.h"

namespace vistrel {

class Settings;

// What a capture reads and writes.
struct SnapshotContext {
  BrowserEngine& browser;
  Settings& settings;
  CaptureState& state;
  std::function<void(const std::string&)> setStatus;  // status panel 0
  std::function<void()> repaint;
};

// One capture of the page shown, from naming to the thumbnail. The engine
// answers page queries and draws asynchronously, so a capture is a chain of
// steps ending in one call of its completion: with nothing when the capture
// ran (drawing errors are swallowed), or with the error that left it. From
// the moment the view has been moved for the capture, every way out puts the
// view back at its saved size and restores the page's overflow styles.
class SnapshotCapture : public std::enable_shared_from_this<SnapshotCapture> {
 public:
  using Done = std::function<void(std::exception_ptr)>;

  static void Start(SnapshotContext context, Done done);

 private:
  SnapshotCapture(SnapshotContext context, Done done);

  void Begin();
  void SizeForCapture();
  void Measure();
  void DrawingStage();
  void AfterDraw(Bitmap bitmap);
  void WriteImages(Bitmap& bitmap);
  void PutBack(std::function<void(Result<void>)> then);
  void FinishAfterRestore();
  void FailAfterRestore(std::exception_ptr error);
  void Finish(std::exception_ptr error);

  Settings& options() { return context_.settings; }

  SnapshotContext context_;
  Done done_;
  std::string url_;
  std::string name_;
  std::string basePath_;
  std::string writeFailure_;  // the last image write that failed, for the status bar
  unsigned startTick_ = 0;
  CaptureGeometry geometry_;
  std::shared_ptr<SnapshotCapture> self_;  // alive until the completion ran
};

}  // namespace vistrel

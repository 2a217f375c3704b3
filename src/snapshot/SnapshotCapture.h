#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/MainLoopTimeout.h"
#include "browser/BrowserEngine.h"
#include "image/Bitmap.h"
#include "snapshot/CaptureGeometry.h"
#include "snapshot/CaptureState.h"
#include "snapshot/CaptureStrips.h"
#include "snapshot/CaptureTimings.h"
#include "snapshot/StripOutput.h"

namespace vistrel {

class Settings;

// What a capture reads and writes.
struct SnapshotContext {
  BrowserEngine& browser;
  Settings& settings;
  CaptureState& state;
  std::function<void(const std::string&)> setStatus;  // status panel 0
  std::function<void()> repaint;
  // Called once the new thumbnail is in the state, before the view is back
  // and the files are written.
  std::function<void()> thumbnailMade;
  // Called when a capture has ended with its thumbnail file written.
  std::function<void(const std::string& file)> saved;
};

// The asynchronous steps of a capture, each with its own time limit.
enum class CaptureStep {
  ReadStyles,
  HideScrollbars,
  SizeView,
  MeasurePage,
  EnlargeView,
  ScrollPass,
  ScrollToStrip,
  Draw,
  PutBack,
  RestoreFloating,
  RestoreScrollbars,
};

// How the log and the status bar name a step: "Snapshot failed while <name>".
const char* CaptureStepName(CaptureStep step);

// One capture of the page shown, from naming to the thumbnail. The engine
// answers page queries and draws asynchronously, so a capture is a chain of
// steps ending in exactly one call of its completion: with nothing when the
// capture ran (errors of writing the images are swallowed), or with the
// error that ended it.
//
// The page cannot move on under a capture: from its start to its end the
// engine holds every navigation back, and a capture that finds another
// document drawn than the one it named fails instead of writing it.
//
// Every step has a time limit. A step that fails or runs out ends the
// capture with a CaptureFailure: a level 1 log line and the status bar name
// the step and the address. From the moment the page has been changed for
// the capture, every way out puts the view back at its saved size and writes
// the page's overflow styles back.
class SnapshotCapture : public std::enable_shared_from_this<SnapshotCapture> {
 public:
  using Done = std::function<void(std::exception_ptr)>;

  static std::shared_ptr<SnapshotCapture> Start(SnapshotContext context, CaptureTimings timings,
                                                Done done);
  // Ends the capture at once, without a word and without its completion:
  // whoever waited for it is going away.
  void Abandon();

 private:
  SnapshotCapture(SnapshotContext context, CaptureTimings timings, Done done);

  void Begin();
  void HideScrollbars();
  void SizeForCapture();
  void Measure();
  void ScrollThrough();
  void DrawingStage();
  void DrawStrip(std::size_t index);
  // Checks a drawing of the view; the text of what is wrong with it, or
  // the empty text.
  std::string DrawingFault(const Bitmap& drawing) const;
  void TakeStrip(const CaptureStrip& strip, Bitmap drawing, int shownTop);
  void AfterStrips();
  void MakeStripThumbnail();
  void WriteStripImages();
  void AfterDraw(Bitmap bitmap);
  bool SourceImageFirst();
  void MakeThumbnail(const Bitmap& bitmap);
  void WriteImages(Bitmap& bitmap);
  void LogOverallTime();
  // Moves the view back and writes the styles back; a step of it that fails
  // is noted and the rest still runs.
  void PutBack(std::function<void()> then);
  void RestoreStyles(std::function<void()> then);
  void RestoreOverflow(std::function<void()> then);
  void EndClassicScrollbars();
  void Fail(CaptureStep step, const std::string& reason);
  void NoteFailure(CaptureStep step, const std::string& reason);
  void FinishAfterRestore();
  void Finish(std::exception_ptr error);

  // Starts one step and passes its result on, or a failure when its time
  // runs out first; whatever comes second is ignored.
  template <typename T>
  void Run(CaptureStep step, unsigned limitMs, std::function<void(Completion<T>)> start,
           std::function<void(Result<T>)> then);
  // Runs the rest of a step; an error that leaves it fails the capture there.
  void Continue(CaptureStep step, const std::function<void()>& rest);

  Settings& options() { return context_.settings; }

  SnapshotContext context_;
  CaptureTimings timings_;
  Done done_;
  NavigationGate::Hold hold_;
  unsigned documentSerial_ = 0;
  std::string url_;
  std::string name_;
  std::string basePath_;
  std::string writeFailure_;  // the last image write that failed, for the status bar
  std::string savedFile_;     // the thumbnail file this capture wrote
  unsigned startTick_ = 0;
  CaptureGeometry geometry_;
  int viewHeight_ = 0;  // of the view while it is drawn
  std::vector<CaptureStrip> strips_;
  // What the strips of a tall capture become as they come.
  std::unique_ptr<StripOutput> stripOutput_;
  bool thumbnailTried_ = false;
  std::optional<Bitmap> thumb_;
  bool overallLogged_ = false;
  bool stylesChanged_ = false;      // the page's overflow styles await their restoring
  bool floatingChanged_ = false;    // so do its fixed and sticky elements
  bool classicScrollbars_ = false;  // asked of the engine for this capture
  bool puttingBack_ = false;
  std::exception_ptr failure_;
  std::string failureText_;
  unsigned stepId_ = 0;  // the step whose result counts
  MainLoopTimeout stepLimit_;
  bool ended_ = false;
  std::shared_ptr<SnapshotCapture> self_;  // alive until it has ended
};

}  // namespace vistrel

#pragma once

#include <exception>
#include <functional>
#include <memory>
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

// Where the view lives between captures.
enum class ViewPlacement {
  // In the window: a capture moves it offscreen, hides the scrollbars by
  // the page's inline styles and puts both back.
  InWindow,
  // Offscreen for good at the capture size, its scrollbars hidden by the
  // engine's style sheet: a capture only sizes it back after enlarging it.
  Standing,
};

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
  ViewPlacement placement = ViewPlacement::InWindow;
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
// capture ran, or with the error that ended it. A file that cannot be
// written ends nothing: it is logged at level 1 and shown in the status bar
// where it failed, and the thumbnail stays in memory.
//
// The page cannot move on under a capture: from its start to its end the
// engine holds every navigation back, and a capture that finds another
// document drawn than the one it named fails instead of writing it.
//
// Every step has a time limit. A step that fails or runs out ends the
// capture with a CaptureFailure: a level 1 log line and the status bar name
// the step and the address. Each change made to the page or the view for
// the capture (its scrollbars, the view moved offscreen, its fixed elements
// hidden) pushes its undo, and every way out runs them, newest first.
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
  // Hides the page's scrollbars, or has classic ones drawn.
  void ChangeScrollbars();
  void SizeForCapture();
  void Measure();
  void ScrollThrough();
  void DrawingStage();
  // Whether the engine can draw the view at the capture's width and the
  // view's height.
  bool Drawable() const;
  // Draws the strip of the plan: a capture of one strip as the view
  // stands, one of several scrolled to each first.
  void DrawStrip(std::size_t index);
  // Draws the view, which shows the page from row shownTop on, for a strip.
  void DrawView(std::size_t index, int shownTop);
  // Checks a drawing of the view; the text of what is wrong with it, or
  // the empty text.
  std::string DrawingFault(const Bitmap& drawing) const;
  void TakeStrip(const CaptureStrip& strip, Bitmap drawing, int shownTop);
  void AfterDrawing();
  // Makes the thumbnail once, tells the listener, and logs the capture's time.
  void MakeThumbnail();
  void WriteImages();
  void LogOverallTime();
  // Undoes every change still made, newest first, then goes on; an undo
  // that fails is noted and the rest still run.
  void PutBack(std::function<void()> then);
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
  std::string basePath_;      // the thumbnail's path without its extension
  std::string writeFailure_;  // the last image write that failed, for the status bar
  std::string savedFile_;     // the thumbnail file this capture wrote
  unsigned startTick_ = 0;
  CaptureGeometry geometry_;
  int viewHeight_ = 0;  // of the view while it is drawn
  std::vector<CaptureStrip> strips_;
  // What the strips become.
  std::unique_ptr<StripOutput> output_;
  // One change made to the page or the view for the capture, as the step
  // that undoes it.
  struct Undo {
    CaptureStep step;  // names a failure of the undoing
    unsigned limitMs;
    std::function<void(Completion<void>)> run;
  };
  std::vector<Undo> undo_;  // the newest last
  // How far the capture has come; it only ever moves on.
  enum class Progress {
    Running,
    Thumbnailed,  // the thumbnail has been made, or has failed to be
    Ended,
  };
  Progress progress_ = Progress::Running;
  std::exception_ptr failure_;  // the first failure, a CaptureFailure
  unsigned stepId_ = 0;         // the step whose result counts
  MainLoopTimeout stepLimit_;
  std::shared_ptr<SnapshotCapture> self_;  // alive until it has ended
};

}  // namespace vistrel

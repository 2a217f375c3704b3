#include "snapshot/SnapshotCapture.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "base/Error.h"
#include "base/ErrorGuard.h"
#include "base/JoinPath.h"
#include "base/Log.h"
#include "browser/CaptureFailure.h"
#include "browser/CaptureSize.h"
#include "settings/Settings.h"
#include "snapshot/NoSaveDirectoryError.h"
#include "snapshot/ScrollbarSuppression.h"
#include "snapshot/SnapshotNaming.h"

namespace vistrel {

namespace {

unsigned TickCount() { return static_cast<unsigned>(g_get_monotonic_time() / 1000); }

std::string SizeText(int width, int height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace

const char* CaptureStepName(CaptureStep step) {
  switch (step) {
    case CaptureStep::ReadStyles:
      return "reading the page's styles";
    case CaptureStep::HideScrollbars:
      return "hiding the scrollbars";
    case CaptureStep::SizeView:
      return "sizing the view";
    case CaptureStep::MeasurePage:
      return "measuring the page";
    case CaptureStep::EnlargeView:
      return "enlarging the view";
    case CaptureStep::ScrollPass:
      return "scrolling through the page";
    case CaptureStep::ScrollToStrip:
      return "scrolling the page";
    case CaptureStep::Draw:
      return "drawing the page";
    case CaptureStep::PutBack:
      return "putting the view back";
    case CaptureStep::RestoreFloating:
      return "restoring the fixed elements";
    case CaptureStep::RestoreScrollbars:
      return "restoring the scrollbars";
  }
  return "capturing";
}

std::shared_ptr<SnapshotCapture> SnapshotCapture::Start(SnapshotContext context,
                                                        CaptureTimings timings, Done done) {
  std::shared_ptr<SnapshotCapture> capture(
      new SnapshotCapture(std::move(context), timings, std::move(done)));
  capture->self_ = capture;
  capture->Begin();
  return capture;
}

SnapshotCapture::SnapshotCapture(SnapshotContext context, CaptureTimings timings, Done done)
    : context_(std::move(context)), timings_(timings), done_(std::move(done)) {}

void SnapshotCapture::Abandon() {
  progress_ = Progress::Ended;
  // What is still changed stays so: whoever waited is going away. Only the
  // toolkit's scrollbars go back, as their undo is dropped.
  undo_.clear();
  output_.reset();
  stepLimit_.Cancel();
  done_ = nullptr;
  hold_.reset();
  self_.reset();
}

template <typename T>
void SnapshotCapture::Run(CaptureStep step, unsigned limitMs,
                          std::function<void(Completion<T>)> start,
                          std::function<void(Result<T>)> then) {
  if (progress_ == Progress::Ended) return;
  const unsigned id = ++stepId_;
  // Held weakly: a step that never answers must not keep an ended capture.
  std::weak_ptr<SnapshotCapture> weak = weak_from_this();
  stepLimit_.Start(limitMs, [weak, id, step, limitMs, then] {
    std::shared_ptr<SnapshotCapture> self = weak.lock();
    if (!self || self->progress_ == Progress::Ended || self->stepId_ != id) return;
    ++self->stepId_;
    const auto late =
        std::make_exception_ptr(Error("no answer within " + std::to_string(limitMs) + " ms"));
    self->Continue(step, [&] { then(Result<T>::Fail(late)); });
  });
  auto finished = [weak, id, step, then](Result<T> result) {
    std::shared_ptr<SnapshotCapture> self = weak.lock();
    // Given up already.
    if (!self || self->progress_ == Progress::Ended || self->stepId_ != id) return;
    ++self->stepId_;
    self->stepLimit_.Cancel();
    self->Continue(step, [&] { then(std::move(result)); });
  };
  try {
    start(finished);
  } catch (...) {
    finished(Result<T>::Fail(std::current_exception()));
  }
}

void SnapshotCapture::Continue(CaptureStep step, const std::function<void()>& rest) {
  try {
    rest();
  } catch (const std::exception& error) {
    Fail(step, Logger::MessageOf(error));
  } catch (...) {
    Fail(step, "unknown error");
  }
}

void SnapshotCapture::Begin() {
  try {
    url_ = context_.browser.LocationURL();
    Log("CreateSnapshot: 1" + url_, 2);
    startTick_ = TickCount();
    const std::string directory = options().GetSaveDirectory();
    if (directory.empty()) throw NoSaveDirectoryError();
    // Whether the folder could be made shows when the files are written.
    g_mkdir_with_parents(directory.c_str(), 0755);
    // A name the file system cannot hold (a long address) is cut to fit.
    basePath_ = JoinPath(
        directory, FitNameToLimit(SnapshotName(options(), url_), url_, FileNameLimit(directory)));
    Log("CreateSnapshot: 2", 2);
  } catch (...) {
    Finish(std::current_exception());
    return;
  }
  // From here on the page stays the one named: its navigations wait for
  // the end of the capture.
  hold_ = context_.browser.HoldNavigations();
  documentSerial_ = context_.browser.DocumentSerial();
  Continue(CaptureStep::ReadStyles, [this] { ChangeScrollbars(); });
}

void SnapshotCapture::ChangeScrollbars() {
  BrowserEngine& browser = context_.browser;
  if (!HidesScrollbars(options())) {
    // The page's scrollbars are kept, and only classic ones are drawn.
    auto classic = std::make_shared<ClassicScrollbars>(browser);
    undo_.push_back(
        {CaptureStep::RestoreScrollbars, timings_.pageCallMs, [classic](Completion<void> done) {
           classic->End();
           done(Result<void>::Ok());
         }});
    SizeForCapture();
    return;
  }
  if (context_.placement == ViewPlacement::Standing) {
    // The engine's style sheet has hidden them since the page began.
    SizeForCapture();
    return;
  }
  Run<OverflowStyles>(
      CaptureStep::ReadStyles, timings_.pageCallMs,
      [&browser](Completion<OverflowStyles> done) { browser.ReadOverflow(std::move(done)); },
      [this, &browser](Result<OverflowStyles> read) {
        // A failed read has changed nothing yet.
        if (!read.ok()) return Fail(CaptureStep::ReadStyles, ErrorText(read));
        const OverflowStyles saved = read.value();
        context_.state.savedOverflow = saved;
        // Pushed before the write: a write that runs out may have changed
        // some of the styles.
        undo_.push_back({CaptureStep::RestoreScrollbars, timings_.pageCallMs,
                         [&browser, saved](Completion<void> done) {
                           browser.WriteOverflow(saved, std::move(done));
                         }});
        Run<void>(
            CaptureStep::HideScrollbars, timings_.pageCallMs,
            [&browser](Completion<void> done) {
              browser.WriteOverflow(HiddenOverflow(), std::move(done));
            },
            [this](Result<void> hidden) {
              if (!hidden.ok()) return Fail(CaptureStep::HideScrollbars, ErrorText(hidden));
              SizeForCapture();
            });
      });
}

void SnapshotCapture::SizeForCapture() {
  context_.state.savedSize = context_.browser.Size();
  Log("CreateSnapshot: 3a", 2);
  Log("CreateSnapshot: 3b", 2);
  Log("CreateSnapshot: 3c", 2);
  Log("CreateSnapshot: 3d", 2);
  const int width = options().GetBrowserWidth();
  const int height = options().GetBrowserHeight();
  BrowserEngine& browser = context_.browser;
  if (context_.placement == ViewPlacement::Standing) {
    // The view stays offscreen; only an enlarging for the page is undone,
    // and at the capture size that completes at once.
    undo_.push_back(
        {CaptureStep::PutBack, timings_.resizeMs, [&browser, width, height](Completion<void> done) {
           browser.MoveOffscreen(width, height, std::move(done));
         }});
  } else {
    // MoveBack returns the view to the window at once; what may run out is
    // only the wait for the window to lay it out again. It also undoes the
    // view's enlarging for the page.
    undo_.push_back({CaptureStep::PutBack, timings_.resizeMs,
                     [&browser](Completion<void> done) { browser.MoveBack(std::move(done)); }});
  }
  // The view leaves the window for an offscreen one of the capture size: that
  // hides it from the user and lays the page out at that size.
  Run<void>(
      CaptureStep::SizeView, timings_.resizeMs,
      [&browser, width, height](Completion<void> done) {
        browser.MoveOffscreen(width, height, std::move(done));
      },
      [this](Result<void> moved) {
        if (!moved.ok()) return Fail(CaptureStep::SizeView, ErrorText(moved));
        Log("CreateSnapshot: 4", 2);
        Measure();
      });
}

void SnapshotCapture::Measure() {
  const int browserWidth = options().GetBrowserWidth();
  const int browserHeight = options().GetBrowserHeight();
  if (!options().GetBrowserFullHeight()) {
    geometry_ = FixedGeometry(browserWidth, browserHeight, options().GetThumbWidth(),
                              options().GetThumbHeight());
    viewHeight_ = geometry_.height;
    DrawingStage();
    return;
  }
  BrowserEngine& browser = context_.browser;
  Run<ViewSize>(
      CaptureStep::MeasurePage, timings_.pageCallMs,
      [&browser](Completion<ViewSize> done) { browser.MeasureScroll(std::move(done)); },
      [this, &browser, browserWidth, browserHeight](Result<ViewSize> measured) {
        if (!measured.ok()) return Fail(CaptureStep::MeasurePage, ErrorText(measured));
        Log("CreateSnapshot: 5", 2);
        const ViewSize scroll = measured.value();
        geometry_ = FullHeightGeometry(browserWidth, browserHeight, options().GetThumbWidth(),
                                       scroll.width, scroll.height);
        if (geometry_.cutFromHeight) {
          Log("Page height " + std::to_string(geometry_.cutFromHeight) + " px cut to " +
                  std::to_string(geometry_.height) + " px: " + url_,
              1);
        }
        // A page taller than one strip is drawn strip by strip through a
        // view of one strip's height.
        viewHeight_ = StripViewHeight(geometry_.height);
        const bool enlarge = geometry_.width != browserWidth || viewHeight_ != browserHeight;
        auto sized = [this] {
          Log("CreateSnapshot: 6", 2);
          ScrollThrough();
        };
        // A size the engine cannot hold is not given to it; the drawing stage
        // then ends on it.
        if (!Drawable()) {
          Log("CreateSnapshot: 6", 2);
          Log("CreateSnapshot: 7", 2);
          return DrawingStage();
        }
        if (!enlarge) return sized();
        const int width = geometry_.width;
        const int height = viewHeight_;
        Run<void>(
            CaptureStep::EnlargeView, timings_.resizeMs,
            [&browser, width, height](Completion<void> done) {
              browser.MoveOffscreen(width, height, std::move(done));
            },
            [this, sized](Result<void> moved) {
              if (!moved.ok()) return Fail(CaptureStep::EnlargeView, ErrorText(moved));
              sized();
            });
      });
}

void SnapshotCapture::ScrollThrough() {
  auto draw = [this] {
    Log("CreateSnapshot: 7", 2);
    DrawingStage();
  };
  if (!options().GetScrollPass()) return draw();
  BrowserEngine& browser = context_.browser;
  const int height = geometry_.height;
  const unsigned waitMs = timings_.imageWaitMs;
  Run<void>(
      CaptureStep::ScrollPass, timings_.scrollPassMs,
      [&browser, height, waitMs](Completion<void> done) {
        browser.ScrollPass(height, waitMs, std::move(done));
      },
      [this, draw](Result<void> passed) {
        if (!passed.ok()) return Fail(CaptureStep::ScrollPass, ErrorText(passed));
        draw();
      });
}

void SnapshotCapture::DrawingStage() {
  Log(SourceLine(geometry_), 3);
  Log("Create Snapshot from ...", 2);
  Log("url: " + url_, 2);
  // A capture too large to draw ends the stage silently.
  if (!Drawable()) return PutBack([this] { FinishAfterRestore(); });
  strips_ = PlanStrips(geometry_.height, viewHeight_);
  Continue(CaptureStep::Draw, [this] {
    output_ = std::make_unique<StripOutput>(options(), geometry_, basePath_, strips_.size());
    DrawStrip(0);
  });
}

void SnapshotCapture::DrawStrip(std::size_t index) {
  const CaptureStrip strip = strips_[index];
  // One strip is the view as the page stands, at its own scroll position.
  if (strips_.size() == 1) return DrawView(index, strip.top);
  // Below the first strip the page's fixed and sticky elements would be
  // drawn again; the first shows them where they stand at the top.
  const bool hideFloating = index > 0;
  BrowserEngine& browser = context_.browser;
  if (index == 1) {
    undo_.push_back(
        {CaptureStep::RestoreFloating, timings_.pageCallMs,
         [&browser](Completion<void> done) { browser.RestoreFloating(std::move(done)); }});
  }
  Run<int>(
      CaptureStep::ScrollToStrip, timings_.pageCallMs,
      [&browser, strip, hideFloating](Completion<int> done) {
        browser.ScrollForStrip(strip.top, hideFloating, std::move(done));
      },
      [this, index](Result<int> shown) {
        if (!shown.ok()) return Fail(CaptureStep::ScrollToStrip, ErrorText(shown));
        DrawView(index, shown.value());
      });
}

void SnapshotCapture::DrawView(std::size_t index, int shownTop) {
  BrowserEngine& browser = context_.browser;
  Run<Bitmap>(
      CaptureStep::Draw, timings_.drawMs,
      [&browser](Completion<Bitmap> done) { browser.Draw(std::move(done)); },
      [this, index, shownTop](Result<Bitmap> drawn) {
        if (!drawn.ok()) return Fail(CaptureStep::Draw, ErrorText(drawn));
        const std::string fault = DrawingFault(drawn.value());
        if (!fault.empty()) return Fail(CaptureStep::Draw, fault);
        TakeStrip(strips_[index], std::move(drawn).value(), shownTop);
        if (index + 1 < strips_.size()) return DrawStrip(index + 1);
        AfterDrawing();
      });
}

bool SnapshotCapture::Drawable() const {
  try {
    CheckCaptureSize(geometry_.width, viewHeight_);
    return true;
  } catch (const Error&) {
    return false;  // too large a side, or too many pixels for one drawing
  }
}

std::string SnapshotCapture::DrawingFault(const Bitmap& drawing) const {
  if (drawing.width() != geometry_.width || drawing.height() != viewHeight_) {
    return "the view gave " + SizeText(drawing.width(), drawing.height()) + " instead of " +
           SizeText(geometry_.width, viewHeight_);
  }
  // Held navigations cannot replace the page, but one that had begun
  // before the capture can still arrive; its picture must not be written
  // under this address.
  if (context_.browser.DocumentSerial() != documentSerial_) {
    return "the page moved on during the capture";
  }
  return {};
}

void SnapshotCapture::TakeStrip(const CaptureStrip& strip, Bitmap drawing, int shownTop) {
  const StripRows rows = RowsOfDrawing(strip, shownTop, viewHeight_);
  if (rows.first == 0 && rows.target == 0 && rows.rows == drawing.height()) {
    output_->Add(std::move(drawing));
    return;
  }
  // The strip's rows of the drawing; rows the page could not be scrolled
  // to (it grew shorter while drawn) stay white.
  Bitmap part(drawing.width(), strip.rows, PixelFormat::Bgra32);
  if (rows.rows < strip.rows) {
    std::fill_n(part.data(), part.stride() * static_cast<std::size_t>(part.height()),
                std::uint8_t{255});
  }
  for (int y = 0; y < rows.rows; ++y) {
    std::copy_n(drawing.row(rows.first + y), part.stride(), part.row(rows.target + y));
  }
  output_->Add(std::move(part));
}

void SnapshotCapture::AfterDrawing() {
  // With no source image to write first, the thumbnail is made while the
  // view is still offscreen: a waiting request is answered at once, and
  // putting the view back and writing the files come after.
  if (!output_->writesSource()) MakeThumbnail();
  // The view is back in the window before the slow work of writing begins.
  PutBack([this] {
    if (!failure_ && context_.repaint) context_.repaint();
    // The files belong to the drawing stage: an error there fails it.
    Continue(CaptureStep::Draw, [this] {
      WriteImages();
      FinishAfterRestore();
    });
  });
}

void SnapshotCapture::MakeThumbnail() {
  if (progress_ != Progress::Running) return;
  progress_ = Progress::Thumbnailed;
  const bool made = output_->MakeThumbnail(context_.state.thumbnail);
  if (!made) context_.state.thumbnailFailure = output_->thumbnailFailure();
  LogOverallTime();
  // What the listener does with it is its own; an error of it is reported.
  if (made && context_.thumbnailMade) Guard([this] { context_.thumbnailMade(); });
}

void SnapshotCapture::WriteImages() {
  output_->WriteSource();
  MakeThumbnail();
  // The capture of one drawing is kept; a taller one only as its files.
  context_.state.source.assign(output_->TakeCapture());
  context_.state.thumbnailFile = savedFile_ = output_->WriteThumbnail();
  // A file that could not be written has been logged; the status bar shows
  // the last one instead of "Finish ".
  writeFailure_ = output_->writeFailure();
  output_.reset();
}

void SnapshotCapture::PutBack(std::function<void()> then) {
  if (undo_.empty()) return then();
  Undo undo = std::move(undo_.back());
  undo_.pop_back();
  const CaptureStep step = undo.step;
  Run<void>(step, undo.limitMs, std::move(undo.run), [this, step, then](Result<void> undone) {
    // A change that could not be undone is told; the others are undone
    // all the same.
    if (!undone.ok()) NoteFailure(step, ErrorText(undone));
    PutBack(then);
  });
}

void SnapshotCapture::NoteFailure(CaptureStep step, const std::string& reason) {
  if (failure_) return;  // the first failure is the one to tell
  const std::string text = std::string("Snapshot failed while ") + CaptureStepName(step) + ": " +
                           url_ + " (" + reason + ")";
  failure_ = std::make_exception_ptr(CaptureFailure(text));
  Log(text, 1);
}

void SnapshotCapture::Fail(CaptureStep step, const std::string& reason) {
  if (progress_ == Progress::Ended) return;
  NoteFailure(step, reason);
  // What is still changed is put back, after an error of the putting back
  // too, and the files are not written.
  PutBack([this] { FinishAfterRestore(); });
}

void SnapshotCapture::LogOverallTime() {
  Log("Overall Time: " + std::to_string(TickCount() - startTick_) + " ms", 3);
}

void SnapshotCapture::FinishAfterRestore() {
  if (failure_) {
    if (context_.setStatus) context_.setStatus(ErrorText(failure_));
    Finish(failure_);
    return;
  }
  // Logged here when the capture made no thumbnail.
  if (progress_ == Progress::Running) LogOverallTime();
  // A file that could not be written stays in view rather than "Finish ".
  if (context_.setStatus) context_.setStatus(writeFailure_.empty() ? "Finish " : writeFailure_);
  if (context_.saved && writeFailure_.empty() && !savedFile_.empty()) context_.saved(savedFile_);
  Finish(nullptr);
}

void SnapshotCapture::Finish(std::exception_ptr error) {
  if (progress_ == Progress::Ended) return;
  progress_ = Progress::Ended;
  // A capture that failed among its strips leaves no half-written source.
  output_.reset();
  stepLimit_.Cancel();
  auto keep = std::move(self_);
  // The navigations that waited go on before anyone hears of the end: a
  // report of it may open a dialog, whose loop would keep them waiting.
  hold_.reset();
  Done done = std::move(done_);
  // What the caller does with the end is its own; an error of it is
  // reported, not taken for a failure of this capture.
  if (done) Guard([&] { done(error); });
}

}  // namespace vistrel

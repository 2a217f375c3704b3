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
#include "image/JpegImage.h"
#include "image/SaveByImageType.h"
#include "settings/Settings.h"
#include "snapshot/CreateThumb.h"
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
  ended_ = true;
  EndClassicScrollbars();
  stripOutput_.reset();
  stepLimit_.Cancel();
  done_ = nullptr;
  hold_.reset();
  self_.reset();
}

template <typename T>
void SnapshotCapture::Run(CaptureStep step, unsigned limitMs,
                          std::function<void(Completion<T>)> start,
                          std::function<void(Result<T>)> then) {
  if (ended_) return;
  const unsigned id = ++stepId_;
  // Held weakly: a step that never answers must not keep an ended capture.
  std::weak_ptr<SnapshotCapture> weak = weak_from_this();
  stepLimit_.Start(limitMs, [weak, id, step, limitMs, then] {
    std::shared_ptr<SnapshotCapture> self = weak.lock();
    if (!self || self->ended_ || self->stepId_ != id) return;
    ++self->stepId_;
    const auto late =
        std::make_exception_ptr(Error("no answer within " + std::to_string(limitMs) + " ms"));
    self->Continue(step, [&] { then(Result<T>::Fail(late)); });
  });
  auto finished = [weak, id, step, then](Result<T> result) {
    std::shared_ptr<SnapshotCapture> self = weak.lock();
    if (!self || self->ended_ || self->stepId_ != id) return;  // given up already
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
    Fail(step, error.what());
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
    if (directory.empty()) throw Error("Kein Verzeichnis für die Snapshots angegeben");
    // Whether the folder could be made shows when the files are written.
    g_mkdir_with_parents(directory.c_str(), 0755);
    // A name the file system cannot hold (a long address) is cut to fit.
    name_ = FitNameToLimit(SnapshotName(options(), url_), url_, FileNameLimit(directory));
    basePath_ = JoinPath(directory, name_);
    Log("CreateSnapshot: 2", 2);
  } catch (...) {
    Finish(std::current_exception());
    return;
  }
  // From here on the page stays the one named: its navigations wait for
  // the end of the capture.
  hold_ = context_.browser.HoldNavigations();
  documentSerial_ = context_.browser.DocumentSerial();
  Continue(CaptureStep::ReadStyles, [this] { HideScrollbars(); });
}

void SnapshotCapture::HideScrollbars() {
  if (!HidesScrollbars(options())) {
    // The page's scrollbars are kept, and only classic ones are drawn.
    classicScrollbars_ = true;
    context_.browser.SetClassicScrollbars(true);
    SizeForCapture();
    return;
  }
  BrowserEngine& browser = context_.browser;
  Run<OverflowStyles>(
      CaptureStep::ReadStyles, timings_.pageCallMs,
      [&browser](Completion<OverflowStyles> done) { browser.ReadOverflow(std::move(done)); },
      [this, &browser](Result<OverflowStyles> read) {
        // A failed read has changed nothing yet.
        if (!read.ok()) return Fail(CaptureStep::ReadStyles, ErrorText(read));
        context_.state.savedOverflow = read.value();
        stylesChanged_ = true;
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
        // then fails on it cleanly.
        bool drawable = true;
        try {
          CheckCaptureSize(geometry_.width, viewHeight_);
        } catch (const Error&) {
          drawable = false;
        }
        if (!drawable) {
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
  try {
    CheckCaptureSize(geometry_.width, viewHeight_);
  } catch (const Error&) {
    // A capture too large to draw ends the stage silently.
    PutBack([this] { FinishAfterRestore(); });
    return;
  }
  strips_ = PlanStrips(geometry_.height, viewHeight_);
  if (strips_.size() > 1) {
    // From here on the strips go into the files as they come; the writes
    // and the resize cannot fail the capture, as after one drawing.
    Continue(CaptureStep::Draw, [this] {
      stripOutput_ = std::make_unique<StripOutput>(options(), geometry_, basePath_);
      DrawStrip(0);
    });
    return;
  }
  // One drawing holds the whole capture, at the page's scroll position.
  BrowserEngine& browser = context_.browser;
  Run<Bitmap>(
      CaptureStep::Draw, timings_.drawMs,
      [&browser](Completion<Bitmap> done) { browser.Draw(std::move(done)); },
      [this](Result<Bitmap> drawn) {
        if (!drawn.ok()) return Fail(CaptureStep::Draw, ErrorText(drawn));
        const std::string fault = DrawingFault(drawn.value());
        if (!fault.empty()) return Fail(CaptureStep::Draw, fault);
        AfterDraw(std::move(drawn).value());
      });
}

void SnapshotCapture::DrawStrip(std::size_t index) {
  const CaptureStrip strip = strips_[index];
  // Below the first strip the page's fixed and sticky elements would be
  // drawn again; the first shows them where they stand at the top.
  const bool hideFloating = index > 0;
  if (hideFloating) floatingChanged_ = true;
  BrowserEngine& browser = context_.browser;
  Run<int>(
      CaptureStep::ScrollToStrip, timings_.pageCallMs,
      [&browser, strip, hideFloating](Completion<int> done) {
        browser.ScrollForStrip(strip.top, hideFloating, std::move(done));
      },
      [this, &browser, index, strip](Result<int> shown) {
        if (!shown.ok()) return Fail(CaptureStep::ScrollToStrip, ErrorText(shown));
        const int shownTop = shown.value();
        Run<Bitmap>(
            CaptureStep::Draw, timings_.drawMs,
            [&browser](Completion<Bitmap> done) { browser.Draw(std::move(done)); },
            [this, index, strip, shownTop](Result<Bitmap> drawn) {
              if (!drawn.ok()) return Fail(CaptureStep::Draw, ErrorText(drawn));
              const std::string fault = DrawingFault(drawn.value());
              if (!fault.empty()) return Fail(CaptureStep::Draw, fault);
              TakeStrip(strip, std::move(drawn).value(), shownTop);
              if (index + 1 < strips_.size()) return DrawStrip(index + 1);
              AfterStrips();
            });
      });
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
    stripOutput_->Add(drawing);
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
  stripOutput_->Add(part);
}

void SnapshotCapture::AfterStrips() {
  // As after one drawing: without a source image to finish first, the
  // thumbnail is made while the view is still offscreen.
  if (!SourceImageFirst()) MakeStripThumbnail();
  // The view is back in the window before the files are finished.
  PutBack([this] {
    if (!failure_ && context_.repaint) context_.repaint();
    WriteStripImages();
    FinishAfterRestore();
  });
}

void SnapshotCapture::MakeStripThumbnail() {
  thumbnailTried_ = true;
  thumb_ = stripOutput_->FinishThumb(context_.state.thumbnail);
  LogOverallTime();
  if (thumb_ && context_.thumbnailMade) Guard([this] { context_.thumbnailMade(); });
}

void SnapshotCapture::WriteStripImages() {
  if (!stripOutput_) return;
  // A capture this tall is not kept whole in memory; only its files hold it.
  context_.state.source.clear();
  stripOutput_->FinishSource();
  if (!stripOutput_->sourceFailure().empty()) writeFailure_ = stripOutput_->sourceFailure();
  if (!thumbnailTried_) MakeStripThumbnail();
  ThumbResult written;
  if (thumb_) written = WriteThumb(options(), *thumb_, basePath_);
  context_.state.thumbnailFile = savedFile_ = written.file;
  if (!written.writeError.empty()) writeFailure_ = written.writeError;
  stripOutput_.reset();
}

void SnapshotCapture::AfterDraw(Bitmap bitmap) {
  auto shared = std::make_shared<Bitmap>(std::move(bitmap));
  // With no source image to write first, the thumbnail is made while the view
  // is still offscreen: a waiting request is answered at once, and putting
  // the view back and writing the files come after.
  if (!SourceImageFirst()) MakeThumbnail(*shared);
  // The view is back in the window before the slow work of writing begins.
  PutBack([this, shared] {
    if (!failure_ && context_.repaint) context_.repaint();
    WriteImages(*shared);
    FinishAfterRestore();
  });
}

bool SnapshotCapture::SourceImageFirst() {
  try {
    return options().GetSaveSourceImage();
  } catch (const std::exception&) {
    return true;  // the stage meets the damaged value where it always did
  }
}

void SnapshotCapture::MakeThumbnail(const Bitmap& bitmap) {
  thumbnailTried_ = true;
  Log("Resize Image ...", 3);
  thumb_ = MakeThumb(options(), context_.state.thumbnail, bitmap, geometry_.thumbWidth,
                     geometry_.thumbHeight);
  LogOverallTime();
  // What the listener does with it is its own; an error of it is reported.
  if (thumb_ && context_.thumbnailMade) Guard([this] { context_.thumbnailMade(); });
}

void SnapshotCapture::WriteImages(Bitmap& bitmap) {
  try {
    if (thumbnailTried_) {
      context_.state.source.assign(std::move(bitmap));
    } else {
      if (options().GetSaveSourceImage()) {
        const std::string type = options().GetBrowserImageType();
        const int index = options().GetBrowserImageTypeIndex();
        // The source never lands on the thumbnail's path, or the thumbnail
        // would replace it at once.
        const std::string sourceBase =
            SourceBasePath(basePath_, index, options().GetThumbImageTypeIndex());
        Log("Save Sourceimage: " + sourceBase + "." + type, 3);
        try {
          SaveByImageType(bitmap, sourceBase, index);
        } catch (const std::exception& error) {
          // Reported, and the thumbnail is made all the same: a waiting
          // request still gets it from memory.
          writeFailure_ = WriteFailureText(sourceBase + ImageTypeExtension(index), error.what());
          Log(writeFailure_, 1);
        }
      }
      context_.state.source.assign(bitmap);
      MakeThumbnail(bitmap);
    }
    ThumbResult written;
    if (thumb_) written = WriteThumb(options(), *thumb_, basePath_);
    context_.state.thumbnailFile = savedFile_ = written.file;
    if (!written.writeError.empty()) writeFailure_ = written.writeError;
  } catch (...) {
    // Errors of the drawing stage end it without a trace.
  }
}

void SnapshotCapture::PutBack(std::function<void()> then) {
  puttingBack_ = true;
  BrowserEngine& browser = context_.browser;
  // MoveBack returns the view to the window at once; what may run out is
  // only the wait for the window to lay it out again.
  Run<void>(
      CaptureStep::PutBack, timings_.resizeMs,
      [&browser](Completion<void> done) { browser.MoveBack(std::move(done)); },
      [this, then](Result<void> moved) {
        if (!moved.ok()) NoteFailure(CaptureStep::PutBack, ErrorText(moved));
        RestoreStyles(then);
      });
}

void SnapshotCapture::RestoreStyles(std::function<void()> then) {
  if (!floatingChanged_) {
    RestoreOverflow(std::move(then));
    return;
  }
  BrowserEngine& browser = context_.browser;
  Run<void>(
      CaptureStep::RestoreFloating, timings_.pageCallMs,
      [&browser](Completion<void> done) { browser.RestoreFloating(std::move(done)); },
      [this, then](Result<void> restored) {
        if (restored.ok()) {
          floatingChanged_ = false;
        } else {
          NoteFailure(CaptureStep::RestoreFloating, ErrorText(restored));
        }
        RestoreOverflow(then);
      });
}

void SnapshotCapture::RestoreOverflow(std::function<void()> then) {
  EndClassicScrollbars();
  if (!stylesChanged_) {
    then();
    return;
  }
  BrowserEngine& browser = context_.browser;
  const OverflowStyles saved = context_.state.savedOverflow;
  Run<void>(
      CaptureStep::RestoreScrollbars, timings_.pageCallMs,
      [&browser, saved](Completion<void> done) { browser.WriteOverflow(saved, std::move(done)); },
      [this, then](Result<void> restored) {
        if (restored.ok()) {
          stylesChanged_ = false;
        } else {
          NoteFailure(CaptureStep::RestoreScrollbars, ErrorText(restored));
        }
        then();
      });
}

void SnapshotCapture::EndClassicScrollbars() {
  if (!classicScrollbars_) return;
  classicScrollbars_ = false;
  context_.browser.SetClassicScrollbars(false);
}

void SnapshotCapture::NoteFailure(CaptureStep step, const std::string& reason) {
  if (failure_) return;  // the first failure is the one to tell
  failureText_ = std::string("Snapshot failed while ") + CaptureStepName(step) + ": " + url_ +
                 " (" + reason + ")";
  failure_ = std::make_exception_ptr(CaptureFailure(failureText_));
  Log(failureText_, 1);
}

void SnapshotCapture::Fail(CaptureStep step, const std::string& reason) {
  if (ended_) return;
  NoteFailure(step, reason);
  // An error inside the putting back itself ends the capture as it stands.
  if (puttingBack_) return FinishAfterRestore();
  PutBack([this] { FinishAfterRestore(); });
}

void SnapshotCapture::LogOverallTime() {
  if (std::exchange(overallLogged_, true)) return;
  Log("Overall Time: " + std::to_string(TickCount() - startTick_) + " ms", 3);
}

void SnapshotCapture::FinishAfterRestore() {
  if (failure_) {
    if (context_.setStatus) context_.setStatus(failureText_);
    Finish(failure_);
    return;
  }
  // Logged here when the capture made no thumbnail.
  LogOverallTime();
  // A file that could not be written stays in view rather than "Finish ".
  if (context_.setStatus) context_.setStatus(writeFailure_.empty() ? "Finish " : writeFailure_);
  if (context_.saved && writeFailure_.empty() && !savedFile_.empty()) context_.saved(savedFile_);
  Finish(nullptr);
}

void SnapshotCapture::Finish(std::exception_ptr error) {
  if (ended_) return;
  ended_ = true;
  EndClassicScrollbars();
  // A capture that failed among its strips leaves no half-written source.
  stripOutput_.reset();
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

#include "snapshot/SnapshotCapture.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <utility>

#include "base/Error.h"
#include "base/Log.h"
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

}  // namespace

void SnapshotCapture::Start(SnapshotContext context, Done done) {
  std::shared_ptr<SnapshotCapture> capture(
      new SnapshotCapture(std::move(context), std::move(done)));
  capture->self_ = capture;
  capture->Begin();
}

SnapshotCapture::SnapshotCapture(SnapshotContext context, Done done)
    : context_(std::move(context)), done_(std::move(done)) {}

void SnapshotCapture::Begin() {
  try {
    url_ = context_.browser.LocationURL();
    Log("CreateSnapshot: 1" + url_, 2);
    startTick_ = TickCount();
    const std::string directory = options().GetSaveDirectory();
    if (directory.empty()) throw Error("Kein Verzeichnis für die Snapshots angegeben");
    // Whether the folder could be made shows when the files are written.
    g_mkdir_with_parents(directory.c_str(), 0755);
    name_ = SnapshotName(options(), url_);
    basePath_ = directory + "/" + name_;
    Log("CreateSnapshot: 2", 2);
  } catch (...) {
    Finish(std::current_exception());
    return;
  }
  auto self = shared_from_this();
  HideScrollbars(context_.browser, options(), context_.state.savedOverflow, [self](Result<void> r) {
    // A failed hide has changed nothing yet.
    if (!r.ok()) return self->Finish(r.error());
    self->SizeForCapture();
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
  auto self = shared_from_this();
  // The view leaves the window for an offscreen one of the capture size: that
  // hides it from the user and lays the page out at that size.
  context_.browser.MoveOffscreen(width, height, [self](Result<void> r) {
    if (!r.ok()) return self->FailAfterRestore(r.error());
    Log("CreateSnapshot: 4", 2);
    self->Measure();
  });
}

void SnapshotCapture::Measure() {
  const int browserWidth = options().GetBrowserWidth();
  const int browserHeight = options().GetBrowserHeight();
  if (!options().GetBrowserFullHeight()) {
    geometry_ = FixedGeometry(browserWidth, browserHeight, options().GetThumbWidth(),
                              options().GetThumbHeight());
    DrawingStage();
    return;
  }
  auto self = shared_from_this();
  context_.browser.MeasureScroll([self, browserWidth, browserHeight](Result<ViewSize> r) {
    if (!r.ok()) return self->FailAfterRestore(r.error());
    Log("CreateSnapshot: 5", 2);
    const ViewSize scroll = r.value();
    self->geometry_ = FullHeightGeometry(
        browserWidth, browserHeight, self->options().GetThumbWidth(), scroll.width, scroll.height);
    const bool enlarge =
        self->geometry_.width != browserWidth || self->geometry_.height != browserHeight;
    auto measured = [self] {
      Log("CreateSnapshot: 6", 2);
      Log("CreateSnapshot: 7", 2);
      self->DrawingStage();
    };
    // A size the engine cannot hold is not given to it; the drawing stage
    // then fails on it cleanly.
    bool drawable = true;
    try {
      CheckCaptureSize(self->geometry_.width, self->geometry_.height);
    } catch (const Error&) {
      drawable = false;
    }
    if (!enlarge || !drawable) return measured();
    self->context_.browser.MoveOffscreen(self->geometry_.width, self->geometry_.height,
                                         [self, measured](Result<void> moved) {
                                           if (!moved.ok())
                                             return self->FailAfterRestore(moved.error());
                                           measured();
                                         });
  });
}

void SnapshotCapture::DrawingStage() {
  Log(SourceLine(geometry_), 3);
  Log("Create Snapshot from ...", 2);
  Log("url: " + url_, 2);
  try {
    CheckCaptureSize(geometry_.width, geometry_.height);
  } catch (const Error&) {
    // Drawing errors end the stage silently.
    PutBack([self = shared_from_this()](Result<void>) { self->FinishAfterRestore(); });
    return;
  }
  auto self = shared_from_this();
  context_.browser.Draw([self](Result<Bitmap> r) {
    if (!r.ok() || r.value().width() != self->geometry_.width ||
        r.value().height() != self->geometry_.height) {
      self->PutBack([self](Result<void>) { self->FinishAfterRestore(); });
      return;
    }
    self->AfterDraw(std::move(r).value());
  });
}

void SnapshotCapture::AfterDraw(Bitmap bitmap) {
  auto self = shared_from_this();
  auto shared = std::make_shared<Bitmap>(std::move(bitmap));
  // With no source image to write first, the thumbnail is made while the view
  // is still offscreen: a waiting request is answered at once, and putting
  // the view back and writing the file come after.
  if (!SourceImageFirst()) MakeThumbnail(*shared);
  PutBack([self, shared](Result<void> restored) {
    if (!restored.ok()) {
      // Once more, as the way out of a failed stage.
      self->PutBack([self](Result<void> again) {
        if (!again.ok()) return self->Finish(again.error());
        self->FinishAfterRestore();
      });
      return;
    }
    if (self->context_.repaint) self->context_.repaint();
    self->WriteImages(*shared);
    self->FinishAfterRestore();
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
  if (thumb_ && context_.thumbnailMade) context_.thumbnailMade();
}

void SnapshotCapture::WriteImages(Bitmap& bitmap) {
  try {
    if (thumbnailTried_) {
      context_.state.source.assign(std::move(bitmap));
    } else {
      if (options().GetSaveSourceImage()) {
        const std::string type = options().GetBrowserImageType();
        Log("Save Sourceimage: " + options().GetSaveDirectory() + "/" + name_ + "." + type, 3);
        SaveByImageType(bitmap, basePath_, options().GetBrowserImageTypeIndex());
      }
      context_.state.source.assign(bitmap);
      MakeThumbnail(bitmap);
    }
    context_.state.thumbnailFile = thumb_ ? WriteThumb(options(), *thumb_, basePath_) : "";
  } catch (...) {
    // A source image that cannot be written ends the stage without a trace.
  }
}

void SnapshotCapture::PutBack(std::function<void(Result<void>)> then) {
  auto self = shared_from_this();
  context_.browser.MoveBack([self, then](Result<void> moved) {
    RestoreScrollbars(
        self->context_.browser, self->options(), self->context_.state.savedOverflow,
        [moved, then](Result<void> restored) { then(moved.ok() ? restored : moved); });
  });
}

void SnapshotCapture::LogOverallTime() {
  if (std::exchange(overallLogged_, true)) return;
  Log("Overall Time: " + std::to_string(TickCount() - startTick_) + " ms", 3);
}

void SnapshotCapture::FinishAfterRestore() {
  // Logged here when the capture made no thumbnail.
  LogOverallTime();
  if (context_.setStatus) context_.setStatus("Finish ");
  Finish(nullptr);
}

void SnapshotCapture::FailAfterRestore(std::exception_ptr error) {
  PutBack([self = shared_from_this(), error](Result<void>) { self->Finish(error); });
}

void SnapshotCapture::Finish(std::exception_ptr error) {
  auto keep = std::move(self_);
  Done done = std::move(done_);
  if (done) done(error);
}

}  // namespace vistrel

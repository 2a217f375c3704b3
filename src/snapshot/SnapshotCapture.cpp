#include "snapshot/SnapshotCapture.h"

#include <glib.h>
#include <glib/gstdio.h>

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
    // A name the file system cannot hold (a long address) is cut to fit.
    name_ = FitNameToLimit(SnapshotName(options(), url_), url_, FileNameLimit(directory));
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
  // The view is back in the window before the slow work of writing begins.
  PutBack([self, shared](Result<void> restored) {
    if (restored.ok()) {
      if (self->context_.repaint) self->context_.repaint();
      self->WriteImages(*shared);
    }
    self->PutBack([self](Result<void> again) {
      if (!again.ok()) return self->Finish(again.error());
      self->FinishAfterRestore();
    });
  });
}

void SnapshotCapture::WriteImages(Bitmap& bitmap) {
  try {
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
    Log("Resize Image ...", 3);
    const ThumbResult thumb = CreateThumb(options(), context_.state.thumbnail, bitmap, basePath_,
                                          geometry_.thumbWidth, geometry_.thumbHeight);
    context_.state.thumbnailFile = thumb.file;
    if (!thumb.writeError.empty()) writeFailure_ = thumb.writeError;
  } catch (...) {
    // Errors of the drawing stage end it without a trace.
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

void SnapshotCapture::FinishAfterRestore() {
  Log("Overall Time: " + std::to_string(TickCount() - startTick_) + " ms", 3);
  // A file that could not be written stays in view rather than "Finish ".
  if (context_.setStatus) context_.setStatus(writeFailure_.empty() ? "Finish " : writeFailure_);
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

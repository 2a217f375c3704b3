#include "snapshot/StripOutput.h"

#include <glib.h>

#include <cstdint>
#include <exception>
#include <utility>

#include "base/Log.h"
#include "base/NumberFormat.h"
#include "image/FilterTable.h"
#include "image/SaveByImageType.h"
#include "snapshot/SnapshotNaming.h"

namespace vistrel {

namespace {

std::uint32_t TickCount() { return static_cast<std::uint32_t>(g_get_monotonic_time() / 1000); }

}  // namespace

StripOutput::StripOutput(CaptureSettings options, const CaptureGeometry& geometry,
                         std::string basePath, std::size_t strips, CaptureFiles files)
    : options_(std::move(options)),
      geometry_(geometry),
      basePath_(std::move(basePath)),
      feed_(strips > 1 ? Feed::AsTheyCome : Feed::WhenFinished),
      files_(files),
      writesSource_(files == CaptureFiles::Written && options_.GetSaveSourceImage()) {
  if (feed_ == Feed::WhenFinished) return;
  if (writesSource_) OpenSource();
  OpenResize();
}

void StripOutput::Add(Bitmap rows) {
  if (feed_ == Feed::WhenFinished) {
    whole_ = std::move(rows);
    return;
  }
  AddToSource(rows);
  AddToResize(rows);
}

bool StripOutput::MakeThumbnail(JpegImage& thumbJpeg) {
  if (feed_ == Feed::WhenFinished) {
    OpenResize();
    AddToResize(whole_);
  }
  if (!resize_) return false;
  std::optional<Bitmap> thumb;
  const std::uint32_t start = TickCount();
  try {
    thumb = resize_->Finish();
  } catch (const std::exception& error) {
    // A resize that fails makes no thumbnail, and says why.
    ResizeFailed(Logger::MessageOf(error));
  }
  resize_.reset();
  if (!thumb) return false;
  resizeMs_ += TickCount() - start;
  Log("Resizing Time: " + std::to_string(resizeMs_) + " ms", 3);
  // The HTTP service may take the thumbnail even when the file cannot be
  // written, so it is stored first.
  thumbJpeg.assign(*thumb);
  thumb_ = std::move(thumb);
  return true;
}

void StripOutput::WriteSource() {
  if (!writesSource_) return;
  if (feed_ == Feed::WhenFinished) {
    OpenSource();
    AddToSource(whole_);
  }
  if (!source_) return;
  try {
    source_->Finish();
  } catch (const std::exception& error) {
    SourceFailed(error);
  }
  source_.reset();
}

std::string StripOutput::WriteThumbnail() {
  if (!thumb_ || files_ == CaptureFiles::None) return {};
  const ThumbResult written = WriteThumb(options_, *thumb_, basePath_);
  if (!written.writeError.empty()) writeFailure_ = written.writeError;
  return written.file;
}

void StripOutput::OpenSource() {
  const int index = options_.GetBrowserImageTypeIndex();
  // The source never lands on the thumbnail's path, or the thumbnail would
  // replace it at once.
  const std::string sourceBase =
      SourceBasePath(basePath_, index, options_.GetThumbImageTypeIndex());
  sourcePath_ = sourceBase + ImageTypeExtension(index);
  Log("Save Sourceimage: " + sourceBase + "." + options_.GetBrowserImageType(), 3);
  try {
    source_ = OpenRowsByImageType(sourceBase, index, geometry_.width, geometry_.height,
                                  PixelFormat::Bgra32);
  } catch (const std::exception& error) {
    SourceFailed(error);
  }
}

void StripOutput::OpenResize() {
  Log("Resize Image ...", 3);
  const std::string filterName = options_.GetFilterName();
  const FilterEntry* entry = FindFilter(filterName);
  if (!entry) {
    ResizeFailed(filterName + " not found");
    return;
  }
  // The resize takes the width setting, never the table's default width:
  // the user may have changed it after picking the filter.
  const double filterWidth = options_.GetFilterWidth();
  Log("Resize Filter: " + std::string(entry->name) + " => " + FormatGeneral(filterWidth), 3);
  const WeightNormalization normalization =
      options_.GetFilterNormalize() ? WeightNormalization::DivideBySum : WeightNormalization::None;
  try {
    resize_ = std::make_unique<StripResampler>(
        geometry_.width, geometry_.height, geometry_.thumbWidth, geometry_.thumbHeight,
        entry->filter, static_cast<float>(filterWidth), normalization);
  } catch (const std::exception& error) {
    // A size or a filter width the resize refuses makes no thumbnail, and
    // says why.
    ResizeFailed(Logger::MessageOf(error));
  }
}

void StripOutput::AddToSource(const Bitmap& rows) {
  if (!source_) return;
  try {
    source_->Add(rows);
  } catch (const std::exception& error) {
    SourceFailed(error);
  }
}

void StripOutput::AddToResize(const Bitmap& rows) {
  if (!resize_) return;
  const std::uint32_t start = TickCount();
  try {
    resize_->Add(rows);
  } catch (const std::exception& error) {
    ResizeFailed(Logger::MessageOf(error));
    resize_.reset();
  }
  resizeMs_ += TickCount() - start;
}

void StripOutput::SourceFailed(const std::exception& error) {
  // Dropping the writer removes what it had written.
  source_.reset();
  writeFailure_ = WriteFailureText(sourcePath_, Logger::MessageOf(error));
  Log(writeFailure_, 1);
}

void StripOutput::ResizeFailed(const std::string& why) {
  thumbnailFailure_ = why;
  Log(why, 1);
}

}  // namespace vistrel

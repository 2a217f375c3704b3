#include "snapshot/StripOutput.h"

#include <glib.h>

#include <cstdint>
#include <exception>

#include "base/Log.h"
#include "base/NumberFormat.h"
#include "image/FilterTable.h"
#include "image/SaveByImageType.h"
#include "snapshot/SnapshotNaming.h"

namespace vistrel {

namespace {

std::uint32_t TickCount() { return static_cast<std::uint32_t>(g_get_monotonic_time() / 1000); }

}  // namespace

StripOutput::StripOutput(Settings& options, const CaptureGeometry& geometry,
                         const std::string& basePath) {
  if (options.GetSaveSourceImage()) {
    const int index = options.GetBrowserImageTypeIndex();
    // The source never lands on the thumbnail's path, or the thumbnail
    // would replace it at once.
    const std::string sourceBase =
        SourceBasePath(basePath, index, options.GetThumbImageTypeIndex());
    sourcePath_ = sourceBase + ImageTypeExtension(index);
    Log("Save Sourceimage: " + sourceBase + "." + options.GetBrowserImageType(), 3);
    try {
      source_ = OpenRowsByImageType(sourceBase, index, geometry.width, geometry.height,
                                    PixelFormat::Bgra32);
    } catch (const std::exception& error) {
      SourceFailed(error);
    }
  }
  Log("Resize Image ...", 3);
  const std::string filterName = options.GetFilterName();
  const FilterEntry* entry = FindFilter(filterName);
  if (!entry) {
    Log(filterName + " not found", 1);
    return;
  }
  // As in CreateThumb: the width setting, never the table's default.
  const double filterWidth = options.GetFilterWidth();
  Log("Resize Filter: " + std::string(entry->name) + " => " + FormatGeneral(filterWidth), 3);
  const WeightNormalization normalization =
      options.GetFilterNormalize() ? WeightNormalization::DivideBySum : WeightNormalization::None;
  try {
    thumb_ = std::make_unique<StripResampler>(geometry.width, geometry.height, geometry.thumbWidth,
                                              geometry.thumbHeight, entry->filter,
                                              static_cast<float>(filterWidth), normalization);
  } catch (const std::exception& error) {
    // A size or a filter width the resize refuses makes no thumbnail, and
    // says why, as in CreateThumb.
    Log(error.what(), 1);
  }
}

void StripOutput::Add(const Bitmap& rows) {
  if (source_) {
    try {
      source_->Add(rows);
    } catch (const std::exception& error) {
      SourceFailed(error);
    }
  }
  if (thumb_) {
    const std::uint32_t start = TickCount();
    try {
      thumb_->Add(rows);
    } catch (const std::exception& error) {
      Log(error.what(), 1);
      thumb_.reset();
    }
    resizeMs_ += TickCount() - start;
  }
}

std::optional<Bitmap> StripOutput::FinishThumb(JpegImage& thumbJpeg) {
  if (!thumb_) return std::nullopt;
  std::optional<Bitmap> thumb;
  const std::uint32_t start = TickCount();
  try {
    thumb = thumb_->Finish();
  } catch (const std::exception& error) {
    Log(error.what(), 1);
  }
  thumb_.reset();
  if (!thumb) return std::nullopt;
  resizeMs_ += TickCount() - start;
  Log("Resizing Time: " + std::to_string(resizeMs_) + " ms", 3);
  // The HTTP service may take the thumbnail even when the file cannot be
  // written, so it is stored first.
  thumbJpeg.assign(*thumb);
  return thumb;
}

void StripOutput::FinishSource() {
  if (!source_) return;
  try {
    source_->Finish();
  } catch (const std::exception& error) {
    SourceFailed(error);
  }
  source_.reset();
}

void StripOutput::SourceFailed(const std::exception& error) {
  // Dropping the writer removes what it had written.
  source_.reset();
  sourceFailure_ = WriteFailureText(sourcePath_, Logger::MessageOf(error));
  Log(sourceFailure_, 1);
}

}  // namespace vistrel

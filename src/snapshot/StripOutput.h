#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "image/Bitmap.h"
#include "image/JpegImage.h"
#include "image/RowWriter.h"
#include "image/StripResampler.h"
#include "settings/Settings.h"
#include "snapshot/CaptureGeometry.h"
#include "snapshot/CreateThumb.h"

namespace vistrel {

// What a capture drawn in strips makes of the strips as they come: the
// source image, when asked for, written strip by strip, and the thumbnail,
// resized strip by strip. So the whole capture is never held, only one
// strip and a few rows of the resize.
//
// Its failures are those of the one-drawing path: an unknown filter is
// logged at level 1 and no thumbnail is made, a failed resize makes none and
// logs its error's text at level 1, and a source image that cannot be
// written is logged at level 1 and reported by sourceFailure while the
// thumbnail is still made.
class StripOutput {
 public:
  // Opens the source image (when SaveSourceImage) and the resize.
  StripOutput(Settings& options, const CaptureGeometry& geometry, const std::string& basePath);

  // The next rows of the capture, top-down, 32 bits as drawn.
  void Add(const Bitmap& rows);
  // After the last strip: the thumbnail, also put into thumbJpeg, or
  // nothing when none could be made.
  std::optional<Bitmap> FinishThumb(JpegImage& thumbJpeg);
  // After the last strip: closes the source image file.
  void FinishSource();
  // The text of the source image's failed write; empty when none failed.
  const std::string& sourceFailure() const { return sourceFailure_; }

 private:
  void SourceFailed(const std::exception& error);

  std::string sourcePath_;
  std::unique_ptr<RowWriter> source_;
  std::unique_ptr<StripResampler> thumb_;
  unsigned resizeMs_ = 0;
  std::string sourceFailure_;
};

}  // namespace vistrel

#pragma once

#include <memory>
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
// source image, when asked for, written strip by strip, and the horizontal
// pass of the thumbnail. So the whole capture is never held, only one strip
// and the thumbnail's intermediate image.
//
// Its failures are those of the one-drawing path: an unknown filter is
// logged at level 1 and no thumbnail is made, a failed resize makes none
// without a word, a source image that cannot be written is logged at
// level 1 and reported by Finish while the thumbnail is still made.
class StripOutput {
 public:
  // Opens the source image (when SaveSourceImage) and the resize.
  StripOutput(Settings& options, const CaptureGeometry& geometry, const std::string& basePath);

  // The next rows of the capture, top-down, 32 bits as drawn; they may be
  // converted in place.
  void Add(Bitmap& rows);
  // After the last strip: closes the source image, then makes, stores and
  // writes the thumbnail.
  ThumbResult Finish(JpegImage& thumbJpeg);
  // The text of the source image's failed write; empty when none failed.
  const std::string& sourceFailure() const { return sourceFailure_; }

 private:
  void SourceFailed(const std::exception& error);

  Settings& options_;
  std::string basePath_;
  std::string sourcePath_;
  std::unique_ptr<RowWriter> source_;
  std::unique_ptr<StripResampler> thumb_;
  unsigned resizeMs_ = 0;
  std::string sourceFailure_;
};

}  // namespace vistrel

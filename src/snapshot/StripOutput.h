#pragma once

#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "image/Bitmap.h"
#include "image/JpegImage.h"
#include "image/RowWriter.h"
#include "image/StripResampler.h"
#include "settings/CaptureSettings.h"
#include "snapshot/CaptureFiles.h"
#include "snapshot/CaptureGeometry.h"
#include "snapshot/CreateThumb.h"

namespace vistrel {

// What the strips of a capture become: the source image file, when asked
// for, and the thumbnail, in memory and as its file.
//
// A capture of several strips is never held whole: each strip goes into
// the source image file and through the resize as it comes, so only one
// strip and a few rows of the resize are held. A capture of one strip is
// kept, since the state keeps it as the source image anyway, and each
// output takes it when it is finished: the view can go back before the
// slow work, and the source image is written before the resize begins.
//
// Failures: an unknown filter is logged at level 1 and no thumbnail is
// made, a failed resize makes none and logs its error at level 1, and a
// file that cannot be written is logged at level 1 with its path and the
// system's message while the rest is still made; writeFailure names the
// last such file.
class StripOutput {
 public:
  // Reads SaveSourceImage; before several strips, opens the source image
  // (when asked for) and the resize. With CaptureFiles::None no file is
  // written, whatever the settings ask for.
  StripOutput(CaptureSettings options, const CaptureGeometry& geometry, std::string basePath,
              std::size_t strips, CaptureFiles files = CaptureFiles::Written);

  // Whether a source image file is written.
  bool writesSource() const { return writesSource_; }
  // The next rows of the capture, top-down, 32 bits as drawn.
  void Add(Bitmap rows);
  // After the last strip, once: makes the thumbnail and puts it into
  // thumbJpeg; false when none could be made.
  bool MakeThumbnail(JpegImage& thumbJpeg);
  // After the last strip: finishes the source image file, when asked for.
  void WriteSource();
  // After MakeThumbnail: writes the thumbnail's file; the path written, or
  // empty when none was.
  std::string WriteThumbnail();
  // The capture when it was one strip; empty for several, and once taken.
  Bitmap TakeCapture() { return std::exchange(whole_, Bitmap()); }
  // The text of the last file that could not be written; empty when none
  // failed.
  const std::string& writeFailure() const { return writeFailure_; }
  // Why no thumbnail was made (an unknown filter, the resize's error); empty
  // while nothing failed.
  const std::string& thumbnailFailure() const { return thumbnailFailure_; }

 private:
  // Logs why the thumbnail cannot be made and keeps it for the capture.
  void ResizeFailed(const std::string& why);
  // When the strips reach the outputs.
  enum class Feed { AsTheyCome, WhenFinished };

  void OpenSource();
  void OpenResize();
  void AddToSource(const Bitmap& rows);
  void AddToResize(const Bitmap& rows);
  void SourceFailed(const std::exception& error);

  CaptureSettings options_;
  CaptureGeometry geometry_;
  std::string basePath_;
  Feed feed_;
  CaptureFiles files_;
  bool writesSource_;
  Bitmap whole_;  // the capture of one strip, until it is taken
  std::string sourcePath_;
  std::unique_ptr<RowWriter> source_;
  std::unique_ptr<StripResampler> resize_;
  unsigned resizeMs_ = 0;
  std::optional<Bitmap> thumb_;
  std::string writeFailure_;
  std::string thumbnailFailure_;
};

}  // namespace vistrel

#pragma once

#include <string>

#include "browser/BrowserEngine.h"
#include "image/JpegImage.h"

namespace vistrel {

// What one capture leaves for the rest of the program and what it must put
// back: the images the HTTP service serves, and the view's size and the
// page's overflow styles from before the capture.
struct CaptureState {
  JpegImage source;     // the full-size image of the last capture
  JpegImage thumbnail;  // the thumbnail of the last capture
  // The file the last capture's thumbnail was written to; empty when none was.
  std::string thumbnailFile;
  // Why the last capture made no thumbnail; empty when it made one.
  std::string thumbnailFailure;
  ViewSize savedSize;
  OverflowStyles savedOverflow;

  // Empties both images, so that nothing made earlier is taken for new.
  void ClearImages() {
    source.clear();
    thumbnail.clear();
    thumbnailFile.clear();
    thumbnailFailure.clear();
  }
};

}  // namespace vistrel

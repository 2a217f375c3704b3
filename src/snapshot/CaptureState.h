#pragma once

#include "browser/BrowserEngine.h"
#include "image/JpegImage.h"

namespace vistrel {

// What one capture leaves for the rest of the program and what it must put
// back: the images the HTTP service serves, and the view's size and the
// page's overflow styles from before the capture.
struct CaptureState {
  JpegImage source;     // the full-size image of the last capture
  JpegImage thumbnail;  // the thumbnail of the last capture
  ViewSize savedSize;
  OverflowStyles savedOverflow;

  // Empties both images, so that nothing made earlier is taken for new.
  void ClearImages() {
    source.clear();
    thumbnail.clear();
  }
};

}  // namespace vistrel

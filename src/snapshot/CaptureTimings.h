#pragma once

namespace vistrel {

// How long each asynchronous step of a capture may take before the capture
// gives it up and ends. The program keeps the defaults; tests shorten them.
struct CaptureTimings {
  unsigned pageCallMs = 5000;  // one question to the page: its styles or its size
  unsigned resizeMs = 10000;   // the view taking a new size, offscreen or back in the window
  unsigned drawMs = 10000;     // drawing the view into a bitmap
  // The pass through a full-height page before it is drawn: its scrolling,
  // and the wait for the images it set loading, which is part of it.
  unsigned scrollPassMs = 15000;
  unsigned imageWaitMs = 3000;
};

}  // namespace vistrel

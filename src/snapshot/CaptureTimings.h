#pragma once

namespace vistrel {

// How long each asynchronous step of a capture may take before the capture
// gives it up and ends. The program keeps the defaults; tests shorten them.
struct CaptureTimings {
  unsigned pageCallMs = 5000;  // one question to the page: its styles or its size
  unsigned resizeMs = 10000;   // the view taking a new size, offscreen or back in the window
  unsigned drawMs = 10000;     // drawing the view into a bitmap
};

}  // namespace vistrel

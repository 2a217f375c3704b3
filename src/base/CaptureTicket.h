#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace vistrel {

// Names one address handed to the capture queue, so that whoever queued it
// can later ask what became of it. kNoTicket names nothing.
using CaptureTicket = std::uint64_t;
inline constexpr CaptureTicket kNoTicket = 0;

enum class CaptureStatus {
  Waiting,     // not loaded and captured yet
  Captured,    // its page was captured and the thumbnail kept for it
  Unloadable,  // its page could not be loaded: a navigation error, a download
  Failed,      // its page loaded, but the capture made no thumbnail
  Dropped,     // whoever waited for it left before its turn; never loaded
};

// What kept an address from its thumbnail, for whoever words it.
enum class CaptureProblem {
  None,
  NoAddress,     // the text names nothing that can be loaded
  LoadFailed,    // the engine's navigation error; the reason is the engine's
  Download,      // the address turned into a download
  TimedOut,      // the load was stopped at the load timeout
  NotLoaded,     // the engine refused the address and stayed on the blank page
  CaptureError,  // the capture failed; the reason is the error's text
  NoThumbnail,   // the capture ended without a thumbnail
  NoElement,     // the element the capture was to wait for never appeared
};

struct CaptureOutcome {
  CaptureOutcome() = default;
  CaptureOutcome(CaptureStatus s, std::string why = {}, CaptureProblem p = CaptureProblem::None)
      : status(s), reason(std::move(why)), problem(p) {}

  CaptureStatus status = CaptureStatus::Waiting;
  std::string reason;  // why, when Unloadable or Failed
  CaptureProblem problem = CaptureProblem::None;
  // Of the page's main document, once loaded: its HTTP status (0 when it
  // has none, as a file) and its address after redirects.
  int pageStatus = 0;
  std::string pageAddress;
};

}  // namespace vistrel

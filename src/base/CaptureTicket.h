#pragma once

#include <cstdint>
#include <string>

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
};

struct CaptureOutcome {
  CaptureStatus status = CaptureStatus::Waiting;
  std::string reason;  // why, when Unloadable or Failed
};

}  // namespace vistrel

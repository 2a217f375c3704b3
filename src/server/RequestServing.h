#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/CaptureTicket.h"

namespace vistrel {

class SnapshotHost;

// The waits of a snapshot request. The program keeps the defaults; tests
// shorten them.
struct ServiceTimings {
  unsigned pauseMs = 500;  // after the hand-over, before the first look
  unsigned roundMs = 100;  // one round of the ready-state and thumbnail waits
  int rounds = 300;        // most rounds of each wait
};

struct SnapshotRequest {
  std::string url;
  std::string client;      // the peer's IP address as text
  std::string connection;  // the "Connection" header, empty when absent
  std::string method;      // in upper case
  // Tells whether the client has closed its connection; empty: it stays.
  std::function<bool()> gone;
};

struct SnapshotAnswer {
  enum class Kind {
    Thumbnail,   // the thumbnail of the request's own address
    Unloadable,  // the address could not be loaded (or is no page)
    TimedOut,    // no capture of the address within the waits
    Abandoned,   // the service stopped before the answer
    Failure,     // an error; message holds its text
  };
  Kind kind = Kind::Abandoned;
  std::vector<std::uint8_t> jpeg;  // Thumbnail: a complete JPEG file
  std::string message;             // Failure: the error's text; Unloadable: why
};

// The answer a request gets for its ticket's outcome: the thumbnail, why
// there is none, or, still waiting, that its time ran out. Throws
// vistrel::Error when the thumbnail cannot be encoded.
SnapshotAnswer AnswerFor(const SnapshotHost& host, CaptureTicket ticket);

// How the HTTP service serves the requests it has admitted.
class RequestServing {
 public:
  using Reply = std::function<void(SnapshotAnswer)>;

  virtual ~RequestServing() = default;
  // Takes a request. The reply is called exactly once, on the main loop,
  // never from within Submit itself.
  virtual void Submit(SnapshotRequest request, Reply reply) = 0;
  // Ends every request taken and not yet answered at once with the empty
  // answer, without running any of their remaining waits.
  virtual void AbandonAll() = 0;
  // Requests taken and not yet answered.
  virtual std::size_t size() const = 0;
  virtual const ServiceTimings& timings() const = 0;
};

}  // namespace vistrel

#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "base/MainLoopTimeout.h"
#include "server/RequestServing.h"
#include "server/SnapshotHost.h"

namespace vistrel {

// Serves snapshot requests one at a time in arrival order: the line is the
// service lock, and only the request at its head touches the host. Each
// request empties the images, queues its address, pauses, clears the busy
// flag, waits for the page to be ready and then for the capture of its own
// address, and is answered with that thumbnail, or with what went wrong: the
// address could not be loaded, or no capture came within the waits. Both
// waits end as soon as the address's fate is known. The waits are main-loop
// timeouts, so the loop (and the capture the request waits for) runs on
// while a request waits. A host that reports its changes ends a wait as soon
// as what it waits for is there; the rounds then only bound it. A request
// whose client has gone is not waited for: before its turn it never reaches
// the host, after it its address is dropped unless its capture has begun.
class RequestLine : public RequestServing {
 public:
  explicit RequestLine(SnapshotHost& host, ServiceTimings timings = {});
  ~RequestLine() override;
  RequestLine(const RequestLine&) = delete;
  RequestLine& operator=(const RequestLine&) = delete;

  // Puts a request at the end of the line. The reply is called exactly once,
  // on the main loop, never from within Submit itself.
  void Submit(SnapshotRequest request, Reply reply) override;

  // Ends every request in the line at once with the empty answer, without
  // running any of their remaining waits.
  void AbandonAll() override;

  // Requests in the line, the one being served included.
  std::size_t size() const override { return line_.size(); }
  const ServiceTimings& timings() const override { return timings_; }

 private:
  struct Entry {
    SnapshotRequest request;
    Reply reply;
    CaptureTicket ticket = kNoTicket;  // set once its address is queued
  };

  void StartHead();
  void AfterPause();
  void WaitForReadyState();
  void ReadyStateWaitOver();
  void WaitForThumbnail();
  // The host reported a change: the wait under way looks again now.
  void HostChanged();
  void LookAgain();
  void Answer();
  void LogNextStep();
  bool Settled() const;
  bool HeadGone() const;
  // Runs one step of the head request; an error ends it with a failure.
  void Step(void (RequestLine::*step)());
  // Takes the head out of the line (the lock is released on every way out),
  // starts the next request and replies.
  void Finish(SnapshotAnswer answer);

  SnapshotHost& host_;
  ServiceTimings timings_;
  std::deque<Entry> line_;
  int counter_ = 0;
  enum class Wait { None, ReadyState, Thumbnail };
  Wait waiting_ = Wait::None;
  MainLoopTimeout step_;
  MainLoopTimeout wake_;
};

}  // namespace vistrel

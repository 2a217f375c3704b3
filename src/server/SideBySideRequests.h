#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "base/MainLoopTimeout.h"
#include "server/RequestServing.h"
#include "server/SnapshotHost.h"

namespace vistrel {

// Serves snapshot requests side by side, for a host that captures several
// addresses at once (SnapshotHost::ServesSideBySide): each request queues
// its address as soon as it arrives and waits only for its own outcome, so
// a slow page holds nobody but its own client. The wait is bounded by the
// same time as both of a request's waits in the line together. A request
// whose client has gone is answered at once and its ticket released: the
// host then never loads an address it has not begun, and finishes one it
// has without anybody waiting.
class SideBySideRequests : public RequestServing {
 public:
  explicit SideBySideRequests(SnapshotHost& host, ServiceTimings timings = {});
  ~SideBySideRequests() override;
  SideBySideRequests(const SideBySideRequests&) = delete;
  SideBySideRequests& operator=(const SideBySideRequests&) = delete;

  void Submit(SnapshotRequest request, Reply reply) override;
  void AbandonAll() override;
  std::size_t size() const override { return requests_.size(); }
  const ServiceTimings& timings() const override { return timings_; }

 private:
  struct Entry {
    SnapshotRequest request;
    Reply reply;
    CaptureTicket ticket = kNoTicket;  // set once its address is queued
    int rounds = 0;                    // rounds waited
    MainLoopTimeout round;
  };

  void Begin(std::uint64_t id);
  void Round(std::uint64_t id);
  // Answers every request whose address has its outcome.
  void LookAll();
  bool Gone(const Entry& entry) const;
  bool Settled(const Entry& entry) const;
  // Runs a step of one request; an error ends it with a failure.
  void Step(std::uint64_t id, void (SideBySideRequests::*step)(std::uint64_t));
  void Answer(std::uint64_t id);
  void Finish(std::uint64_t id, SnapshotAnswer answer);

  SnapshotHost& host_;
  ServiceTimings timings_;
  int roundLimit_;
  std::map<std::uint64_t, std::unique_ptr<Entry>> requests_;  // in arrival order
  std::uint64_t nextId_ = 1;
  MainLoopTimeout wake_;
};

}  // namespace vistrel

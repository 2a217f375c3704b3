/*
 * Keeps each snapshot request in a map under its own number and moves it along with timers on the
 * main loop. Submit arms a timer for Begin, which queues the address with the host, and Round then
 * looks for the outcome at a fixed interval. A change reported by the host leads to LookAll, which
 * answers settled requests early. These paths end in Finish, which takes the entry out of the map
 * before replying, so a step that comes late finds no entry and does nothing.
 */
#include "server/SideBySideRequests.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "base/ErrorGuard.h"
#include "base/Log.h"

namespace vistrel {

// With 10 rounds of 100 ms and a pause of 500 ms the limit is 2 * 10 + 5 = 25 rounds. The lower
// bound of 1 keeps a round of 0 ms from dividing by zero.
SideBySideRequests::SideBySideRequests(SnapshotHost& host, ServiceTimings timings)
    : host_(host),
      timings_(timings),
      // Both waits of the line and its pause, in rounds.
      roundLimit_(2 * timings.rounds +
                  static_cast<int>(timings.pauseMs / std::max(1u, timings.roundMs))) {
  host_.SetChangeListener([this] {
    // From the loop: the host may be in the middle of its own work.
    if (!wake_.pending()) wake_.Start(0, [this] { Guard([this] { LookAll(); }); });
  });
}

// The listener holds a pointer to this object, so the host must let go of it here.
SideBySideRequests::~SideBySideRequests() { host_.SetChangeListener(nullptr); }

void SideBySideRequests::Submit(SnapshotRequest request, Reply reply) {
  const std::uint64_t id = nextId_++;
  auto entry = std::make_unique<Entry>();
  entry->request = std::move(request);
  entry->reply = std::move(reply);
  // Started from the loop, so a reply never reaches the caller before it
  // has finished setting up the request.
  entry->round.Start(0, [this, id] { Step(id, &SideBySideRequests::Begin); });
  requests_.emplace(id, std::move(entry));
}

// The map is emptied before the first reply, so a reply that calls back in does not meet the
// entries being abandoned.
void SideBySideRequests::AbandonAll() {
  wake_.Cancel();
  std::map<std::uint64_t, std::unique_ptr<Entry>> abandoned;
  abandoned.swap(requests_);
  for (auto& held : abandoned) {
    Entry& entry = *held.second;
    entry.round.Cancel();
    if (entry.ticket != kNoTicket) Guard([&] { host_.Release(entry.ticket); });
    Guard([&] { entry.reply(SnapshotAnswer{}); });
  }
}

void SideBySideRequests::Step(std::uint64_t id, void (SideBySideRequests::*step)(std::uint64_t)) {
  try {
    (this->*step)(id);
  } catch (const std::exception& error) {
    SnapshotAnswer failure;
    failure.kind = SnapshotAnswer::Kind::Failure;
    failure.message = error.what();
    Finish(id, std::move(failure));
  }
}

bool SideBySideRequests::Gone(const Entry& entry) const {
  return entry.request.gone && entry.request.gone();
}

bool SideBySideRequests::Settled(const Entry& entry) const {
  return host_.Outcome(entry.ticket).status != CaptureStatus::Waiting;
}

void SideBySideRequests::Begin(std::uint64_t id) {
  const auto found = requests_.find(id);
  if (found == requests_.end()) return;
  Entry& entry = *found->second;
  if (Gone(entry)) return Finish(id, SnapshotAnswer{});
  const SnapshotRequest& r = entry.request;
  Log("Request: " + r.client + " => " + r.connection + ": " + r.method + "; " + r.url, 2);
  entry.ticket = host_.QueueAddress(r.url, r.options, r.gone);
  entry.round.Start(timings_.roundMs, [this, id] { Step(id, &SideBySideRequests::Round); });
}

void SideBySideRequests::Round(std::uint64_t id) {
  const auto found = requests_.find(id);
  if (found == requests_.end()) return;
  Entry& entry = *found->second;
  if (Gone(entry)) return Finish(id, SnapshotAnswer{});
  // A settled outcome is answered without counting a round. At the limit the request is answered
  // even if the host still reports Waiting.
  if (Settled(entry) || ++entry.rounds >= roundLimit_) return Answer(id);
  entry.round.Start(timings_.roundMs, [this, id] { Step(id, &SideBySideRequests::Round); });
}

void SideBySideRequests::LookAll() {
  std::vector<std::uint64_t> settled;
  for (const auto& [id, entry] : requests_) {
    if (entry->ticket != kNoTicket && Settled(*entry)) settled.push_back(id);
  }
  // The ids were gathered first because Answer erases from the map that the loop above walks.
  for (const std::uint64_t id : settled) Step(id, &SideBySideRequests::Answer);
}

void SideBySideRequests::Answer(std::uint64_t id) {
  const auto found = requests_.find(id);
  if (found == requests_.end()) return;
  const Entry& entry = *found->second;
  Log("NextStep: " + std::to_string(entry.rounds) + " => " + entry.request.url, 5);
  // If AnswerFor throws, the entry is still in the map and Step can reply with a failure.
  Finish(id, AnswerFor(host_, entry.ticket));
}

void SideBySideRequests::Finish(std::uint64_t id, SnapshotAnswer answer) {
  const auto found = requests_.find(id);
  if (found == requests_.end()) return;
  std::unique_ptr<Entry> done = std::move(found->second);
  requests_.erase(found);
  done->round.Cancel();
  // A capture that still comes for this address is nobody's business now.
  if (done->ticket != kNoTicket) Guard([&] { host_.Release(done->ticket); });
  Guard([&] { done->reply(std::move(answer)); });
}

}  // namespace vistrel

#include "server/RequestLine.h"

#include <exception>

#include "base/ErrorGuard.h"
#include "base/Log.h"

namespace vistrel {

RequestLine::RequestLine(SnapshotHost& host, ServiceTimings timings)
    : host_(host), timings_(timings) {
  host_.SetChangeListener([this] { HostChanged(); });
}

RequestLine::~RequestLine() { host_.SetChangeListener(nullptr); }

void RequestLine::Submit(SnapshotRequest request, Reply reply) {
  line_.push_back(Entry{std::move(request), std::move(reply)});
  // The head starts from the loop, so a reply never reaches the caller before
  // it has finished setting up the request.
  if (line_.size() == 1) step_.Start(0, [this] { Step(&RequestLine::StartHead); });
}

void RequestLine::AbandonAll() {
  step_.Cancel();
  wake_.Cancel();
  waiting_ = Wait::None;
  std::deque<Entry> abandoned;
  abandoned.swap(line_);
  for (auto& entry : abandoned) {
    if (entry.ticket != kNoTicket) Guard([&] { host_.Release(entry.ticket); });
    Guard([&] { entry.reply(SnapshotAnswer{}); });
  }
}

void RequestLine::Step(void (RequestLine::*step)()) {
  try {
    (this->*step)();
  } catch (const std::exception& error) {
    step_.Cancel();
    wake_.Cancel();
    waiting_ = Wait::None;
    SnapshotAnswer failure;
    failure.kind = SnapshotAnswer::Kind::Failure;
    failure.message = error.what();
    Finish(std::move(failure));
  }
}

void RequestLine::StartHead() {
  const SnapshotRequest& r = line_.front().request;
  if (HeadGone()) {
    Finish(SnapshotAnswer{});
    return;
  }
  host_.EmptyImages();
  Log("Request: " + r.client + " => " + r.connection + ": " + r.method + "; " + r.url, 2);
  line_.front().ticket = host_.QueueAddress(r.url, r.gone);
  step_.Start(timings_.pauseMs, [this] { Step(&RequestLine::AfterPause); });
}

void RequestLine::AfterPause() {
  // A capture that is still running is not waited for; the queue timer may
  // take this request's address at its next tick.
  host_.ClearBusy();
  counter_ = 0;
  WaitForReadyState();
}

bool RequestLine::HeadGone() const {
  const SnapshotRequest& r = line_.front().request;
  return r.gone && r.gone();
}

bool RequestLine::Settled() const {
  return host_.Outcome(line_.front().ticket).status != CaptureStatus::Waiting;
}

void RequestLine::WaitForReadyState() {
  if (HeadGone()) {
    Finish(SnapshotAnswer{});
    return;
  }
  if (host_.PageReadyState() == ReadyState::Complete || Settled() || counter_ >= timings_.rounds) {
    ReadyStateWaitOver();
    return;
  }
  ++counter_;
  waiting_ = Wait::ReadyState;
  step_.Start(timings_.roundMs, [this] { Step(&RequestLine::WaitForReadyState); });
}

void RequestLine::ReadyStateWaitOver() {
  LogNextStep();
  counter_ = 0;
  WaitForThumbnail();
}

void RequestLine::WaitForThumbnail() {
  if (HeadGone()) {
    Finish(SnapshotAnswer{});
    return;
  }
  if (Settled() || counter_ >= timings_.rounds) {
    waiting_ = Wait::None;
    LogNextStep();
    Answer();
    return;
  }
  ++counter_;
  waiting_ = Wait::Thumbnail;
  step_.Start(timings_.roundMs, [this] { Step(&RequestLine::WaitForThumbnail); });
}

void RequestLine::HostChanged() {
  // From the loop: the host may be in the middle of its own work.
  if (waiting_ != Wait::None) wake_.Start(0, [this] { Step(&RequestLine::LookAgain); });
}

void RequestLine::LookAgain() {
  // The round under way counts as slept; a look that finds nothing leaves it
  // running, so the bound stays where it was.
  if (waiting_ == Wait::ReadyState &&
      (host_.PageReadyState() == ReadyState::Complete || Settled())) {
    step_.Cancel();
    ReadyStateWaitOver();
  } else if (waiting_ == Wait::Thumbnail && Settled()) {
    step_.Cancel();
    waiting_ = Wait::None;
    LogNextStep();
    Answer();
  }
}

void RequestLine::LogNextStep() {
  Log("NextStep: " + std::to_string(counter_) + " => " + line_.front().request.url, 5);
}

void RequestLine::Answer() { Finish(AnswerFor(host_, line_.front().ticket)); }

void RequestLine::Finish(SnapshotAnswer answer) {
  waiting_ = Wait::None;
  wake_.Cancel();
  if (line_.empty()) return;
  Entry done = std::move(line_.front());
  line_.pop_front();
  // A capture that still comes for this address is nobody's business now.
  if (done.ticket != kNoTicket) Guard([&] { host_.Release(done.ticket); });
  if (!line_.empty()) step_.Start(0, [this] { Step(&RequestLine::StartHead); });
  Guard([&] { done.reply(std::move(answer)); });
}

}  // namespace vistrel

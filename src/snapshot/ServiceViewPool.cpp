/*
 * Queues addresses under tickets, hands them to free views and records what the views report back.
 * QueueAddress and ViewFree only start a timer; Dispatch then runs from the loop and pairs waiting
 * addresses with free views. Jobs are looked up by ticket at every report, so a ticket released in
 * the meantime is simply not found. The first outcome a job gets is final, and the change listener
 * hears of it.
 */
#include "snapshot/ServiceViewPool.h"

#include "base/Error.h"
#include "base/ErrorGuard.h"
#include "base/Log.h"

namespace vistrel {

ServiceViewPool::ServiceViewPool(Settings& settings, int views, ServiceViewSetup setup) {
  for (int i = 0; i < views; ++i) {
    ServiceViewOwner& owner = *this;
    views_.push_back(std::make_unique<ServiceView>(settings, setup, owner));
  }
}

ServiceViewPool::~ServiceViewPool() {
  // No dispatch may start once the views begin to go.
  dispatch_.Cancel();
  views_.clear();
}

CaptureTicket ServiceViewPool::QueueAddress(const std::string& url, std::function<bool()> gone) {
  const CaptureTicket ticket = nextTicket_++;
  CaptureJob job;
  job.address = url;
  job.gone = std::move(gone);
  jobs_.emplace(ticket, std::move(job));
  pending_.push_back({url, ticket, false});
  // From the loop: the caller has its ticket before any view moves.
  if (!dispatch_.pending()) dispatch_.Start(0, [this] { Guard([this] { Dispatch(); }); });
  return ticket;
}

void ServiceViewPool::Dispatch() {
  for (const auto& view : views_) {
    if (!view->Free()) continue;
    // Dropped entries do not use up the view. With two free views and A (released), B, C queued,
    // the first view drops A and takes B, the second takes C.
    while (!pending_.empty()) {
      // Moved out before the pop, which would leave a reference dangling.
      const QueuedAddress next = std::move(pending_.front());
      pending_.pop_front();
      CaptureJob* job = Find(next.ticket);
      if (!job || (job->gone && job->gone())) {
        Log("Dropped, nobody waits: " + next.address, 4);
        Settle(next.ticket, CaptureStatus::Dropped, CaptureProblem::None, {});
        continue;
      }
      job->navigations = 1;
      // Take can settle the ticket before it returns, and the listener may then release it, so job
      // is not used after this call.
      view->Take(next.ticket, next.address);
      addressTaken.emit(next.ticket);
      break;
    }
    if (pending_.empty()) return;
  }
}

CaptureOutcome ServiceViewPool::Outcome(CaptureTicket ticket) const {
  const CaptureJob* job = Job(ticket);
  return job ? job->outcome : CaptureOutcome{};
}

const CaptureJob* ServiceViewPool::Job(CaptureTicket ticket) const {
  const auto found = jobs_.find(ticket);
  return found == jobs_.end() ? nullptr : &found->second;
}

CaptureJob* ServiceViewPool::Find(CaptureTicket ticket) {
  const auto found = jobs_.find(ticket);
  return found == jobs_.end() ? nullptr : &found->second;
}

std::vector<std::uint8_t> ServiceViewPool::EncodeThumbnail(CaptureTicket ticket) const {
  const CaptureJob* job = Job(ticket);
  if (!job || job->thumbnail.empty()) throw Error("Kein Vorschaubild für diese Adresse");
  return job->thumbnail.encode();
}

// A queued entry stays in pending_ until Dispatch finds its job gone.
void ServiceViewPool::Release(CaptureTicket ticket) { jobs_.erase(ticket); }

void ServiceViewPool::Changed() {
  if (changed_) changed_();
}

void ServiceViewPool::Settle(CaptureTicket ticket, CaptureStatus status, CaptureProblem problem,
                             const std::string& reason) {
  CaptureJob* job = Find(ticket);
  // Keeps a later report from overwriting the outcome, such as a failed file write after the
  // thumbnail was kept.
  if (!job || job->outcome.status != CaptureStatus::Waiting) return;
  job->outcome = CaptureOutcome{status, reason, problem};
  Changed();
}

void ServiceViewPool::KeepThumbnail(CaptureTicket ticket, const JpegImage& thumbnail) {
  CaptureJob* job = Find(ticket);
  if (!job || job->outcome.status != CaptureStatus::Waiting || thumbnail.empty()) return;
  job->thumbnail = thumbnail;
  // Captured is set before the capture has ended, so a waiter can have its image while files are
  // still being written.
  job->outcome = CaptureOutcome{CaptureStatus::Captured, {}, CaptureProblem::None};
  Changed();
}

void ServiceViewPool::CaptureEnded(CaptureTicket ticket, std::exception_ptr error,
                                   const std::string& file, const std::string& noThumbnail) {
  CaptureJob* job = Find(ticket);
  if (!job) return;
  // Stored before Settle, whose listener may read the job or release it.
  job->ended = true;
  job->file = file;
  if (error) {
    // Changes nothing if the thumbnail already settled the ticket.
    Settle(ticket, CaptureStatus::Failed, CaptureProblem::CaptureError, ErrorText(error));
  } else {
    // Whoever waits learns why, as the log said it.
    Settle(ticket, CaptureStatus::Failed, CaptureProblem::NoThumbnail,
           noThumbnail.empty() ? "Die Aufnahme hat kein Vorschaubild ergeben" : noThumbnail);
  }
  // Settled now or when its thumbnail was made, it has ended in any case.
  Changed();
}

void ServiceViewPool::LoadFailed(const std::string& url, CaptureProblem problem,
                                 const std::string& reason) {
  loadFailed.emit(url, problem, reason);
}

void ServiceViewPool::ViewFree() {
  // A dispatch already pending will find this view free too.
  if (!pending_.empty() && !dispatch_.pending()) {
    dispatch_.Start(0, [this] { Guard([this] { Dispatch(); }); });
  }
}

}  // namespace vistrel

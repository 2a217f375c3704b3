#include "browser/CaptureQueue.h"

#include <algorithm>
#include <utility>

#include "base/ErrorGuard.h"
#include "base/Log.h"
#include "browser/AddressNormalizer.h"
#include "browser/CaptureFailure.h"

namespace vistrel {

namespace {

// How often an appended address is asked for when other loads keep
// replacing its own.
constexpr int kMostNavigations = 4;

constexpr const char* kBlankPage = "about:blank";

}  // namespace

CaptureQueue::CaptureQueue(CaptureQueueHost& host, unsigned timerSpeedup, CapturePacing pacing)
    : host_(host),
      readyTimer_(pacing.readyMs, false, timerSpeedup),
      queueTimer_(pacing.queueMs, true, timerSpeedup) {
  readyTimer_.setOnTimer([this] { OnReadyTimer(); });
  queueTimer_.setOnTimer([this] { OnQueueTimer(); });
}

std::vector<CaptureTicket> CaptureQueue::StartBatch() {
  const auto lines = host_.BatchLines();
  // Whoever waits for an appended address keeps its place; only the batch's
  // own lines are replaced.
  std::erase_if(pending_, [](const QueuedAddress& queued) { return queued.fromBatch; });
  std::vector<CaptureTicket> tickets;
  for (const auto& line : lines) {
    const CaptureTicket ticket = nextTicket_++;
    pending_.push_back({line, ticket, true});
    CaptureJob job;
    job.address = line;
    job.fromBatch = true;
    jobs_.emplace(ticket, std::move(job));
    tickets.push_back(ticket);
  }
  host_.FlipPager();
  for (const auto& line : lines) Log(line, 2);
  queueTimer_.setEnabled(true);
  return tickets;
}

void CaptureQueue::Withdraw(const std::vector<CaptureTicket>& tickets) {
  std::erase_if(pending_, [&tickets](const QueuedAddress& entry) {
    return std::find(tickets.begin(), tickets.end(), entry.ticket) != tickets.end();
  });
}

void CaptureQueue::TellWatcher(CaptureTicket ticket) {
  if (watcher_) watcher_->JobMoved(ticket);
}

void CaptureQueue::CaptureNow() {
  // The engine's error page is no page of the address it names.
  if (host_.Capturing() || pageFailed_) return;
  host_.CreateSnapshot([](std::exception_ptr error) {
    if (!IsCaptureFailure(error)) ReportError(error);
  });
}

CaptureTicket CaptureQueue::Append(const std::string& address, std::function<bool()> gone,
                                   CaptureOptions options) {
  const CaptureTicket ticket = nextTicket_++;
  // Someone waits for it: it goes ahead of the batch lines not yet started,
  // behind the appended addresses that came before it.
  const auto firstLine = std::find_if(pending_.begin(), pending_.end(),
                                      [](const QueuedAddress& q) { return q.fromBatch; });
  pending_.insert(firstLine, {address, ticket, false});
  CaptureJob job;
  job.address = address;
  job.gone = std::move(gone);
  job.options = std::move(options);
  jobs_.emplace(ticket, std::move(job));
  queueTimer_.setEnabled(true);
  return ticket;
}

CaptureOutcome CaptureQueue::Outcome(CaptureTicket ticket) const {
  const CaptureJob* job = Job(ticket);
  return job ? job->outcome : CaptureOutcome{};
}

const CaptureJob* CaptureQueue::Job(CaptureTicket ticket) const {
  const auto found = jobs_.find(ticket);
  return found == jobs_.end() ? nullptr : &found->second;
}

CaptureJob* CaptureQueue::Find(CaptureTicket ticket) {
  const auto found = jobs_.find(ticket);
  return found == jobs_.end() ? nullptr : &found->second;
}

void CaptureQueue::Release(CaptureTicket ticket) { jobs_.erase(ticket); }

void CaptureQueue::Settle(CaptureTicket ticket, CaptureStatus status, CaptureProblem problem,
                          const std::string& reason) {
  CaptureJob* job = Find(ticket);
  if (!job || job->outcome.status != CaptureStatus::Waiting) return;
  job->outcome = CaptureOutcome{status, reason, problem};
  host_.OutcomeSettled();
  TellWatcher(ticket);
}

bool CaptureQueue::KeepThumbnail(CaptureTicket ticket, CaptureJob& job) {
  if (job.outcome.status != CaptureStatus::Waiting)
    return job.outcome.status == CaptureStatus::Captured;
  const JpegImage& thumbnail = host_.Thumbnail();
  if (thumbnail.empty()) return false;
  job.thumbnail = thumbnail;
  job.outcome = CaptureOutcome{CaptureStatus::Captured, {}, CaptureProblem::None};
  // The page as it stood when captured: a later load must not speak for it.
  const PageFacts page = host_.LoadedPage();
  job.outcome.pageStatus = page.status;
  job.outcome.pageAddress = page.address;
  host_.OutcomeSettled();
  TellWatcher(ticket);  // may release the job
  return true;
}

void CaptureQueue::AskAgain(CaptureTicket ticket) {
  CaptureJob* job = Find(ticket);
  if (!job || job->outcome.status != CaptureStatus::Waiting) return;
  // A page that wins every time is left to the waits of whoever asked.
  if (job->navigations >= kMostNavigations) return;
  Log("Navigate again: " + job->address, 4);
  // A batch line asked again stays one: a new batch still replaces it.
  pending_.push_front({job->address, ticket, job->fromBatch});
  busy_ = false;
  queueTimer_.setEnabled(true);
}

void CaptureQueue::NavigationStarting(const std::string& uri) {
  AskAgain(ownership_.NavigationStarting(uri));
}

void CaptureQueue::LoadStarted(const std::string& uri) {
  pageFailed_ = false;
  AskAgain(ownership_.LoadStarted(uri));
}

void CaptureQueue::LoadCommitted() { ownership_.LoadCommitted(); }

void CaptureQueue::NavigationFailed(CaptureProblem problem, const std::string& reason) {
  busy_ = false;
  // No capture follows that would put the browser's own options back.
  Guard([this] { host_.UseLoadOptions(CaptureOptions{}); });
  pageFailed_ = true;
  readyTimer_.setEnabled(false);
  // An address that cannot even be handed to the browser fails within the
  // queue's own Navigate, before any load has started.
  CaptureTicket failed = kNoTicket;
  if (navigating_) {
    failed = *std::exchange(navigating_, std::nullopt);
    ownership_.Requested(kNoTicket, {});  // no load of it will start
  } else {
    failed = ownership_.LoadFailed();
  }
  Settle(failed, CaptureStatus::Unloadable, problem, reason);
  UpdateSnapshotCommand();
}

void CaptureQueue::LoadTimedOut() { NavigationFailed(CaptureProblem::TimedOut, "load timeout"); }

bool CaptureQueue::ProcessEnded(CaptureProblem problem, const std::string& reason) {
  if (navigating_) {
    NavigationFailed(problem, reason);
    return true;
  }
  busy_ = false;
  pageFailed_ = true;
  readyTimer_.setEnabled(false);
  const PageOwnership::ProcessEnd end = ownership_.ProcessEnded();
  Settle(end.charged, CaptureStatus::Unloadable, problem, reason);
  AskAgain(end.cutShort);
  UpdateSnapshotCommand();
  return end.cutShort == kNoTicket;
}

void CaptureQueue::Stop() {
  readyTimer_.setEnabled(false);
  queueTimer_.setEnabled(false);
}

void CaptureQueue::OnQueueTimer() {
  if (host_.Capturing()) return;
  if (busy_) {
    Log("Timer2:Working:Exit", 5);
    return;
  }
  DropUnwanted();
  if (pending_.empty()) {
    Log("Timer2:Working:FStrings.Count=0", 5);
    queueTimer_.setEnabled(false);
    busy_ = false;
    if (watcher_) watcher_->QueueIdle();
    return;
  }
  Log("Timer2:Working:FStrings.Count>0", 5);
  busy_ = true;
  const auto [address, ticket, fromBatch] = pending_.front();
  pending_.pop_front();
  host_.SetAddressText(address);
  Log("Timer2Timer", 5);
  Log("Navigate: " + address, 5);
  CaptureOptions loadOptions;
  if (CaptureJob* job = Find(ticket)) {
    ++job->navigations;
    loadOptions = job->options;
  }
  TellWatcher(ticket);
  navigating_ = ticket;
  try {
    host_.UseLoadOptions(loadOptions);
    host_.Navigate(address);
  } catch (...) {
    // A failed navigation must not block the queue.
    busy_ = false;
    navigating_.reset();
    Settle(ticket, CaptureStatus::Unloadable, CaptureProblem::LoadFailed,
           ErrorText(std::current_exception()));
    throw;
  }
  if (navigating_) {
    // Not failed at once: the load the browser starts now is this address's,
    // known by the address as the browser writes it.
    navigating_.reset();
    ownership_.Requested(ticket, host_.LocationURL());
  }
  Log("Timer2:Hit", 5);
}

void CaptureQueue::DropUnwanted() {
  while (!pending_.empty() && !pending_.front().fromBatch) {
    const auto [address, ticket, fromBatch] = pending_.front();
    CaptureJob* job = Find(ticket);
    if (job && !(job->gone && job->gone())) return;
    pending_.pop_front();
    Log("Dropped, nobody waits: " + address, 4);
    Settle(ticket, CaptureStatus::Dropped, CaptureProblem::None, {});
  }
}

void CaptureQueue::OnReadyTimer() {
  if (host_.Capturing()) return;
  if (host_.PageReadyState() != ReadyState::Complete) {
    UpdateSnapshotCommand();
    return;
  }
  if (pageFailed_) {
    // What shows now is no page of the address; the failure has been
    // reported already.
    readyTimer_.setEnabled(false);
    UpdateSnapshotCommand();
    return;
  }
  const CaptureTicket owner = ownership_.TakeCompletePage();
  if (const CaptureJob* job = Find(owner);
      job && host_.LocationURL() == kBlankPage && NormalizeAddress(job->address) != kBlankPage) {
    // An address the engine refuses outright (a port it keeps closed) ends
    // on the blank page without any error; that page is none of the address's.
    readyTimer_.setEnabled(false);
    busy_ = false;
    const std::string address = job->address;
    Settle(owner, CaptureStatus::Unloadable, CaptureProblem::NotLoaded, {});
    host_.PageNotLoaded(address);
    UpdateSnapshotCommand();
    return;
  }
  Log("Download Finish!!!", 4);
  readyTimer_.setEnabled(false);
  // The status text is a courtesy; the capture must start all the same.
  Guard([this] { host_.ShowCaptureStarting(); });
  capturing_ = owner;
  host_.CreateSnapshot([this, owner](std::exception_ptr error) { AfterCapture(owner, error); });
}

void CaptureQueue::ThumbnailMade() {
  if (CaptureJob* job = Find(capturing_)) KeepThumbnail(capturing_, *job);
}

void CaptureQueue::AfterCapture(CaptureTicket owner, std::exception_ptr error) {
  busy_ = false;
  capturing_ = kNoTicket;
  // Whatever the page was loaded with for the capture is the browser's own
  // again.
  Guard([this] { host_.UseLoadOptions(CaptureOptions{}); });
  if (CaptureJob* job = Find(owner)) {
    job->ended = true;
    job->file = host_.ThumbnailFile();
    if (error) {
      Settle(owner, CaptureStatus::Failed, ProblemOf(error), ErrorText(error));
    } else if (!KeepThumbnail(owner, *job)) {
      // Whoever waits learns why, as the log said it.
      const std::string why = host_.ThumbnailFailure();
      Settle(owner, CaptureStatus::Failed, CaptureProblem::NoThumbnail,
             why.empty() ? "Die Aufnahme hat kein Vorschaubild ergeben" : why);
    }
    // Settled now or when its thumbnail was made, it has ended in any case.
    TellWatcher(owner);
  }
  if (!error) {
    host_.SetAddressText(host_.LocationURL());
    host_.SetCaption(host_.LocationName());
  }
  UpdateSnapshotCommand();
  if (!IsCaptureFailure(error)) ReportError(error);
}

void CaptureQueue::UpdateSnapshotCommand() {
  host_.SetSnapshotEnabled(!pageFailed_ && host_.PageReadyState() == ReadyState::Complete);
}

}  // namespace vistrel

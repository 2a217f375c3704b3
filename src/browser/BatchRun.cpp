#include "browser/BatchRun.h"

#include <algorithm>
#include <utility>

namespace vistrel {

BatchRun::BatchRun(CaptureQueue& queue, BatchWatcher& watcher) : queue_(queue), watcher_(watcher) {
  queue_.setWatcher(this);
}

BatchRun::~BatchRun() {
  queue_.setWatcher(nullptr);
  for (const auto& line : lines_) queue_.Release(line.ticket);
}

bool BatchRun::Start() {
  if (running_) return false;
  for (const auto& line : lines_) queue_.Release(line.ticket);
  lines_.clear();
  running_ = true;
  const auto tickets = queue_.StartBatch();
  for (std::size_t row = 0; row < tickets.size(); ++row) {
    const CaptureJob* job = queue_.Job(tickets[row]);
    BatchLine line;
    line.row = row;
    line.address = job ? job->address : "";
    line.ticket = tickets[row];
    lines_.push_back(std::move(line));
  }
  watcher_.BatchStarted(lines_);
  EndIfDone();
  return true;
}

void BatchRun::Stop() {
  if (!running_) return;
  std::vector<CaptureTicket> waiting;
  for (const auto& line : lines_) {
    if (line.mark == BatchMark::Waiting) waiting.push_back(line.ticket);
  }
  queue_.Withdraw(waiting);
  for (auto& line : lines_) {
    if (line.mark != BatchMark::Waiting) continue;
    queue_.Release(line.ticket);
    Mark(line, BatchMark::Stopped);
  }
  EndIfDone();
}

BatchCounts BatchRun::counts() const {
  BatchCounts counts;
  counts.total = lines_.size();
  for (const auto& line : lines_) {
    counts.captured += line.mark == BatchMark::Captured;
    counts.failed += line.mark == BatchMark::Failed;
    counts.stopped += line.mark == BatchMark::Stopped;
  }
  return counts;
}

BatchLine* BatchRun::Line(CaptureTicket ticket) {
  const auto found = std::find_if(lines_.begin(), lines_.end(), [ticket](const BatchLine& line) {
    return line.ticket == ticket;
  });
  return found == lines_.end() ? nullptr : &*found;
}

void BatchRun::Mark(BatchLine& line, BatchMark mark) {
  line.mark = mark;
  watcher_.LineMarked(line);
  // The watcher has had the thumbnail; the line keeps only its file.
  line.thumbnail.clear();
}

void BatchRun::JobMoved(CaptureTicket ticket) {
  BatchLine* line = Line(ticket);
  const CaptureJob* job = queue_.Job(ticket);
  if (!line || !job || line->mark == BatchMark::Captured || line->mark == BatchMark::Failed) return;
  const CaptureStatus status = job->outcome.status;
  if (status == CaptureStatus::Unloadable || status == CaptureStatus::Failed ||
      (status == CaptureStatus::Captured && job->ended)) {
    line->outcome = job->outcome;
    line->file = job->file;
    line->thumbnail = job->thumbnail;
    queue_.Release(ticket);
    Mark(*line, status == CaptureStatus::Captured ? BatchMark::Captured : BatchMark::Failed);
    EndIfDone();
    return;
  }
  if (line->mark == BatchMark::Waiting && job->navigations > 0) {
    FailAbandoned(ticket);
    Mark(*line, BatchMark::Current);
  }
}

void BatchRun::QueueIdle() {
  if (!running_) return;
  FailAbandoned(kNoTicket);
  // Lines the queue dropped (a new start, the window closing) never come.
  for (auto& line : lines_) {
    if (line.mark != BatchMark::Waiting) continue;
    queue_.Release(line.ticket);
    Mark(line, BatchMark::Stopped);
  }
  EndIfDone();
}

void BatchRun::FailAbandoned(CaptureTicket except) {
  for (auto& line : lines_) {
    if (line.mark != BatchMark::Current || line.ticket == except) continue;
    line.outcome = CaptureOutcome{CaptureStatus::Failed, {}, CaptureProblem::NoThumbnail};
    queue_.Release(line.ticket);
    Mark(line, BatchMark::Failed);
  }
}

void BatchRun::EndIfDone() {
  if (!running_) return;
  const BatchCounts now = counts();
  if (now.ended() < now.total) return;
  running_ = false;
  watcher_.BatchEnded(now);
}

}  // namespace vistrel

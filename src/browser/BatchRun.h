#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/CaptureTicket.h"
#include "browser/CaptureQueue.h"
#include "image/JpegImage.h"

namespace vistrel {

// Where one line of a batch stands.
enum class BatchMark {
  Waiting,   // not taken yet
  Current,   // being loaded or captured
  Captured,  // its capture ended with a thumbnail
  Failed,    // not loaded, or captured without a thumbnail
  Stopped,   // taken out of the queue by Stop before its turn
};

// One line of the batch list and what became of it.
struct BatchLine {
  std::size_t row = 0;  // in the batch list, empty lines counted
  std::string address;
  CaptureTicket ticket = kNoTicket;
  BatchMark mark = BatchMark::Waiting;
  CaptureOutcome outcome;  // why, when Failed
  std::string file;        // the thumbnail written, when Captured
  JpegImage thumbnail;     // kept until the watcher of the line has seen it
};

struct BatchCounts {
  std::size_t total = 0;
  std::size_t captured = 0;
  std::size_t failed = 0;
  std::size_t stopped = 0;
  std::size_t ended() const { return captured + failed + stopped; }
};

// Who shows a batch: each line's mark as it changes, and the end.
class BatchWatcher {
 public:
  virtual ~BatchWatcher() = default;
  // Every line waiting; an empty batch ends at once after this.
  virtual void BatchStarted(const std::vector<BatchLine>& lines) = 0;
  virtual void LineMarked(const BatchLine& line) = 0;
  virtual void BatchEnded(const BatchCounts& counts) = 0;
};

// One run of the batch list through the capture queue: each line's mark,
// from waiting through current to captured or failed, and the counts. A
// line that the queue gave up on without an outcome is failed when the next
// is taken or the queue goes idle.
class BatchRun : private CaptureQueueWatcher {
 public:
  BatchRun(CaptureQueue& queue, BatchWatcher& watcher);
  ~BatchRun() override;
  BatchRun(const BatchRun&) = delete;
  BatchRun& operator=(const BatchRun&) = delete;

  bool running() const { return running_; }
  // Starts the queue's batch; does nothing and returns false while one runs.
  bool Start();
  // Takes the lines still waiting out of the queue; the line under way
  // goes on, and the batch ends with it.
  void Stop();
  const std::vector<BatchLine>& lines() const { return lines_; }
  BatchCounts counts() const;

 private:
  // CaptureQueueWatcher
  void JobMoved(CaptureTicket ticket) override;
  void QueueIdle() override;

  BatchLine* Line(CaptureTicket ticket);
  void Mark(BatchLine& line, BatchMark mark);
  // Fails lines left current without an outcome.
  void FailAbandoned(CaptureTicket except);
  void EndIfDone();

  CaptureQueue& queue_;
  BatchWatcher& watcher_;
  std::vector<BatchLine> lines_;
  bool running_ = false;
};

}  // namespace vistrel

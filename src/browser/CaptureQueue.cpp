#include "browser/CaptureQueue.h"

#include "base/ErrorGuard.h"
#include "base/Log.h"
#include "browser/CaptureFailure.h"

namespace vistrel {

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
  return lines;
}

CaptureQueue::CaptureQueue(CaptureQueueHost& host, unsigned timerSpeedup)
    : host_(host), readyTimer_(500, false, timerSpeedup), queueTimer_(1000, true, timerSpeedup) {
  readyTimer_.setOnTimer([this] { OnReadyTimer(); });
  queueTimer_.setOnTimer([this] { OnQueueTimer(); });
}

void CaptureQueue::StartBatch() {
  const auto lines = host_.BatchLines();
  pending_.assign(lines.begin(), lines.end());
  host_.FlipPager();
  for (const auto& line : pending_) Log(line, 2);
  queueTimer_.setEnabled(true);
}

void CaptureQueue::CaptureNow() {
  if (host_.Capturing()) return;
  host_.CreateSnapshot([](std::exception_ptr error) {
    if (!IsCaptureFailure(error)) ReportError(error);
  });
}

void CaptureQueue::Append(const std::string& address) {
  pending_.push_back(address);
  queueTimer_.setEnabled(true);
}

void CaptureQueue::NavigationFailed() { busy_ = false; }

void CaptureQueue::LoadTimedOut() {
  busy_ = false;
  readyTimer_.setEnabled(false);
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
  if (pending_.empty()) {
    Log("Timer2:Working:FStrings.Count=0", 5);
    queueTimer_.setEnabled(false);
    busy_ = false;
    return;
  }
  Log("Timer2:Working:FStrings.Count>0", 5);
  busy_ = true;
  const std::string address = pending_.front();
  pending_.pop_front();
  host_.SetAddressText(address);
  Log("Timer2Timer", 5);
  Log("Navigate: " + address, 5);
  try {
    host_.Navigate(address);
  } catch (...) {
    // A failed navigation must not block the queue.
    busy_ = false;
    throw;
  }
  Log("Timer2:Hit", 5);
}

void CaptureQueue::OnReadyTimer() {
  if (host_.Capturing()) return;
  if (host_.PageReadyState() != ReadyState::Complete) {
    UpdateSnapshotCommand();
    return;
  }
  Log("Download Finish!!!", 4);
  readyTimer_.setEnabled(false);
  // The status text is a courtesy; the capture must start all the same.
  Guard([this] { host_.ShowCaptureStarting(); });
  host_.CreateSnapshot([this](std::exception_ptr error) { AfterCapture(error); });
}

void CaptureQueue::AfterCapture(std::exception_ptr error) {
  busy_ = false;
  if (!error) {
    host_.SetAddressText(host_.LocationURL());
    host_.SetCaption(host_.LocationName());
  }
  UpdateSnapshotCommand();
  if (!IsCaptureFailure(error)) ReportError(error);
}

void CaptureQueue::UpdateSnapshotCommand() {
  host_.SetSnapshotEnabled(host_.PageReadyState() == ReadyState::Complete);
}

}  // namespace vistrel

#include "browser/CaptureQueue.h"

#include "base/ErrorGuard.h"
#include "base/Log.h"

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

CaptureQueue::CaptureQueue(CaptureQueueHost& host) : host_(host) {
  Timer1.setOnTimer([this] { Timer1Timer(); });
  Timer2.setOnTimer([this] { Timer2Timer(); });
}

void CaptureQueue::btnBatchSnapshotsClick() {
  const auto lines = host_.BatchLines();
  FStrings.assign(lines.begin(), lines.end());
  host_.FlipPager();
  for (const auto& line : FStrings) Log(line, 2);
  Timer2.setEnabled(true);
}

void CaptureQueue::btnSnapshotClick() {
  if (host_.Capturing()) return;
  host_.CreateSnapshot([](std::exception_ptr error) { ReportError(error); });
}

void CaptureQueue::Append(const std::string& address) {
  FStrings.push_back(address);
  Timer2.setEnabled(true);
}

void CaptureQueue::NavigationFailed() { Working = false; }

void CaptureQueue::Stop() {
  Timer1.setEnabled(false);
  Timer2.setEnabled(false);
}

void CaptureQueue::Timer2Timer() {
  if (host_.Capturing()) return;
  if (Working) {
    Log("Timer2:Working:Exit", 5);
    return;
  }
  if (FStrings.empty()) {
    Log("Timer2:Working:FStrings.Count=0", 5);
    Timer2.setEnabled(false);
    Working = false;
    return;
  }
  Log("Timer2:Working:FStrings.Count>0", 5);
  Working = true;
  const std::string address = FStrings.front();
  FStrings.pop_front();
  host_.SetAddressText(address);
  Log("Timer2Timer", 5);
  Log("Navigate: " + address, 5);
  try {
    host_.Navigate(address);
  } catch (...) {
    // A failed navigation must not block the queue.
    Working = false;
    throw;
  }
  Log("Timer2:Hit", 5);
}

void CaptureQueue::Timer1Timer() {
  if (host_.Capturing()) return;
  if (host_.ReadyState() != 4) {
    UpdateSnapshotCommand();
    return;
  }
  Log("Download Finish!!!", 4);
  Timer1.setEnabled(false);
  host_.ShowCaptureStarting();
  host_.CreateSnapshot([this](std::exception_ptr error) { AfterCapture(error); });
}

void CaptureQueue::AfterCapture(std::exception_ptr error) {
  Working = false;
  if (!error) {
    host_.SetAddressText(host_.LocationURL());
    host_.SetCaption(host_.LocationName());
  }
  UpdateSnapshotCommand();
  ReportError(error);
}

void CaptureQueue::UpdateSnapshotCommand() { host_.SetSnapshotEnabled(host_.ReadyState() == 4); }

}  // namespace vistrel

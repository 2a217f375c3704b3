#include "base/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <system_error>
#include <thread>

namespace vistrel {

namespace {

// Ranges per thread: small enough that a thread the scheduler starts late
// (another process on a busy core) leaves its share to the others.
constexpr int kRangesPerThread = 8;

// What the caller and its helpers share; a helper keeps it alive, so one that
// starts after the caller has returned still finds it.
struct Work {
  int count = 0;
  int rangeSize = 1;
  std::atomic<int> next{0};
  // Threads between announcing a claim and finishing its range.
  std::atomic<int> claiming{0};
};

// Runs ranges until none is left. A range is claimed only while the thread
// is counted in `claiming`, and the caller returns once every range is
// claimed and nobody is counted, so a helper that starts late claims nothing
// and never reaches the body, which by then may be gone.
void RunRanges(Work& work, const std::function<void(int, int)>* body) {
  for (;;) {
    work.claiming.fetch_add(1);
    const int begin = work.next.fetch_add(work.rangeSize);
    if (begin < work.count) (*body)(begin, std::min(work.count, begin + work.rangeSize));
    if (work.claiming.fetch_sub(1) == 1) work.claiming.notify_all();
    if (begin >= work.count) return;
  }
}

}  // namespace

void ParallelFor(int count, int align, int threads, const std::function<void(int, int)>& body) {
  if (count <= 0) return;
  align = std::max(align, 1);
  if (threads <= 0) threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const int blocks = (count + align - 1) / align;
  threads = std::clamp(threads, 1, blocks);
  if (threads == 1) {
    body(0, count);
    return;
  }
  auto work = std::make_shared<Work>();
  work->count = count;
  work->rangeSize = std::max(1, blocks / (threads * kRangesPerThread)) * align;

  // Helpers are not joined: the caller never waits for one that has not
  // started yet, which on a busy machine can take longer than the work.
  const auto* target = &body;
  for (int t = 1; t < threads; ++t) {
    try {
      std::thread([work, target] { RunRanges(*work, target); }).detach();
    } catch (const std::system_error&) {
      break;  // no more threads: the others do the rest
    }
  }
  RunRanges(*work, &body);
  for (int claiming = work->claiming.load(); claiming != 0; claiming = work->claiming.load()) {
    work->claiming.wait(claiming);
  }
}

}  // namespace vistrel

#include "base/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace vistrel {

namespace {

// Ranges per thread: small enough that a thread the scheduler starts late
// (another process on a busy core) leaves its share to the others.
constexpr int kRangesPerThread = 8;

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
  const int blocksPerRange = std::max(1, blocks / (threads * kRangesPerThread));
  const int rangeSize = blocksPerRange * align;
  std::atomic<int> next{0};
  const auto work = [&] {
    for (;;) {
      const int begin = next.fetch_add(rangeSize);
      if (begin >= count) return;
      body(begin, std::min(count, begin + rangeSize));
    }
  };

  std::vector<std::thread> workers;
  for (int t = 1; t < threads; ++t) {
    try {
      workers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // no more threads: the others do the rest
    }
  }
  work();
  for (std::thread& worker : workers) worker.join();
}

}  // namespace vistrel

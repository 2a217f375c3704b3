/*
 * Splits the range 0 to count into contiguous parts that start on multiples of align, runs them on
 * worker threads and the calling thread, and returns after joining the workers.
 */
#include "snapshot/ParallelFor.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace vistrel {

void ParallelFor(int count, int align, int threads, const std::function<void(int, int)>& body) {
  if (count <= 0) return;
  align = std::max(align, 1);
  if (threads <= 0) threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const int blocks = (count + align - 1) / align;
  const int parts = std::clamp(threads, 1, blocks);

  std::vector<int> bounds(parts + 1);
  for (int p = 0; p <= parts; ++p) {
    // With count 10, align 4 and two threads, three blocks give bounds 0, 4 and 10; min trims the
    // last block.
    bounds[p] =
        std::min(count, static_cast<int>(static_cast<long long>(blocks) * p / parts) * align);
  }

  std::vector<std::thread> workers;
  int next = 1;
  for (; next < parts; ++next) {
    try {
      workers.emplace_back(body, bounds[next], bounds[next + 1]);
    } catch (const std::system_error&) {
      break;  // no more threads: the caller does the rest
    }
  }
  body(bounds[0], bounds[1]);
  // Runs the parts that got no thread.
  for (int p = next; p < parts; ++p) body(bounds[p], bounds[p + 1]);
  for (std::thread& worker : workers) worker.join();
}

}  // namespace vistrel

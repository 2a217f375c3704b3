#pragma once

#include <functional>

namespace vistrel {

// Runs body(begin, end) over [0, count) split into contiguous ranges that
// threads take in turn, on at most `threads` threads (0: one per core). Range
// starts are multiples of `align`. The calling thread works too; if no thread
// can be started, it does everything. Returns once every range has run,
// without waiting for a helper thread that has not started yet (it then
// finds nothing left). body must not throw.
void ParallelFor(int count, int align, int threads, const std::function<void(int, int)>& body);

}  // namespace vistrel

#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "base/Timer.h"

namespace vistrel {

// The resident memory of a process in bytes, from /proc; nothing when the
// process is gone.
std::optional<std::uint64_t> ResidentBytes(int pid);

// Ends a page's process that grows past the memory limit. The page process
// cannot be trusted to notice this itself (its own checks run between the
// page's scripts), so the host reads the process's size on its own timer,
// often enough that a page allocating at full speed is stopped near the
// limit, and ends it at once.
//
// Display-free: it reads and ends through the functions it is given.
class MemoryWatch {
 public:
  using Read = std::function<std::optional<std::uint64_t>(int pid)>;

  MemoryWatch(std::uint64_t limitBytes, std::function<void()> endProcess, Read read = ResidentBytes,
              unsigned intervalMs = 10);

  // The page's process is this one from now on.
  void Watch(int pid);
  // The page's process has ended; nothing is watched until the next.
  void ProcessEnded();

 private:
  void Tick();

  std::uint64_t limitBytes_;
  std::function<void()> endProcess_;
  Read read_;
  int pid_ = 0;
  Timer timer_;
};

}  // namespace vistrel

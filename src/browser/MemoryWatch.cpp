/*
 * Reads a process's resident size from /proc on each timer tick and calls endProcess_ once that
 * size passes the limit. Watch arms the timer for one pid; ProcessEnded, a failed reading or a
 * passed limit stops it until the next Watch.
 */
#include "browser/MemoryWatch.h"

#include <glib.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <utility>

#include "base/Log.h"

namespace vistrel {

std::optional<std::uint64_t> ResidentBytes(int pid) {
  gchar* text = nullptr;
  const std::string path = "/proc/" + std::to_string(pid) + "/statm";
  if (!g_file_get_contents(path.c_str(), &text, nullptr, nullptr)) return std::nullopt;
  std::unique_ptr<gchar, decltype(&g_free)> owned(text, &g_free);
  // Total size, then resident pages.
  gchar* end = nullptr;
  g_ascii_strtoull(text, &end, 10);
  // Parsing resumes where the first number stopped. With 4096-byte pages, "5000 1200 ..." gives
  // 1200 * 4096 = 4915200 bytes.
  const std::uint64_t pages = g_ascii_strtoull(end, nullptr, 10);
  return pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

MemoryWatch::MemoryWatch(std::uint64_t limitBytes, std::function<void()> endProcess, Read read,
                         unsigned intervalMs)
    : limitBytes_(limitBytes),
      endProcess_(std::move(endProcess)),
      read_(std::move(read)),
      timer_(intervalMs) {
  timer_.setOnTimer([this] { Tick(); });
}

void MemoryWatch::Watch(int pid) {
  pid_ = pid;
  // A limit of 0 means no watching at all.
  timer_.setEnabled(limitBytes_ > 0 && pid > 0);
}

void MemoryWatch::ProcessEnded() {
  pid_ = 0;
  timer_.setEnabled(false);
}

void MemoryWatch::Tick() {
  const auto bytes = read_(pid_);
  if (!bytes) {
    // Gone already; its end is on its way.
    timer_.setEnabled(false);
    return;
  }
  if (*bytes <= limitBytes_) return;
  Log("Browser: the page's process is above the memory limit; it is ended", 2);
  // Stopped before the call, so later ticks cannot ask for the same end twice.
  timer_.setEnabled(false);
  endProcess_();
}

}  // namespace vistrel

/*
 * Works out whether frames still keep a page incomplete, from three containers fed by engine
 * events. A navigation in letGo_ is handed over to resources_ when a resource with the same
 * address starts, while frame documents are tracked independently. Time alone removes nothing:
 * busy() counts an overdue navigation until Settle is called.
 */
#include "browser/FrameLoads.h"

#include <algorithm>

namespace vistrel {

void FrameLoads::NavigationLetGo(const std::string& uri, std::int64_t nowMs) {
  letGo_.emplace(uri, nowMs);
}

bool FrameLoads::ResourceStarted(std::uint64_t resource, const std::string& uri) {
  auto found = letGo_.find(uri);
  if (found == letGo_.end()) return false;
  // Erases a single entry, so two frames sent to one address each wait for their own resource.
  letGo_.erase(found);
  resources_.insert(resource);
  return true;
}

void FrameLoads::ResourceEnded(std::uint64_t resource) { resources_.erase(resource); }

void FrameLoads::DocumentStarted(const std::string& document) { documents_.insert(document); }

void FrameLoads::DocumentEnded(const std::string& document) { documents_.erase(document); }

void FrameLoads::MainLoadStarted() { letGo_.clear(); }

void FrameLoads::Clear() {
  letGo_.clear();
  resources_.clear();
  documents_.clear();
}

std::optional<std::int64_t> FrameLoads::Settle(std::int64_t nowMs) {
  std::optional<std::int64_t> next;
  for (auto it = letGo_.begin(); it != letGo_.end();) {
    const std::int64_t due = it->second + kSettleMs;
    if (due <= nowMs) {
      it = letGo_.erase(it);
      continue;
    }
    next = next ? std::min(*next, due) : due;
    ++it;
  }
  return next;
}

bool FrameLoads::busy() const {
  return !letGo_.empty() || !resources_.empty() || !documents_.empty();
}

}  // namespace vistrel

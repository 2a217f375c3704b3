#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace vistrel {

// What keeps a page from being complete once its main document has
// finished: the main document's load events say nothing about frames that
// navigate afterwards. Three things are tracked, in the order a frame's
// navigation goes through them:
//
// - a navigation the engine has let go, until its document is seen to be
//   fetched, the main document starts a load, or it settles as one that
//   loads nothing (a jump within the page, a refused response);
// - the resource that brings a frame's new document, until it ends;
// - each frame document, from its start until its load event (or until it
//   goes away unloaded).
//
// Display-free: the engine feeds it its events and the time in milliseconds.
class FrameLoads {
 public:
  // How long a navigation that was let go may take to show its document's
  // fetch before it counts as one that loads nothing. WebKit starts the
  // fetch within milliseconds of the decision.
  static constexpr std::int64_t kSettleMs = 1000;

  void NavigationLetGo(const std::string& uri, std::int64_t nowMs);
  // A resource began to load; returns whether it brings the document of a
  // navigation let go, and so is tracked until ResourceEnded.
  bool ResourceStarted(std::uint64_t resource, const std::string& uri);
  void ResourceEnded(std::uint64_t resource);
  void DocumentStarted(const std::string& document);
  // Its load event fired, or it went away first.
  void DocumentEnded(const std::string& document);
  // The main document began a load: the navigations let go before were its own.
  void MainLoadStarted();
  // A new main document replaced the old one with all its frames, or the
  // engine stopped every load.
  void Clear();
  // Forgets navigations let go that have settled; returns when the next one
  // will have, if any is left.
  std::optional<std::int64_t> Settle(std::int64_t nowMs);

  bool busy() const;

 private:
  std::multimap<std::string, std::int64_t> letGo_;  // address -> when
  std::set<std::uint64_t> resources_;
  std::set<std::string> documents_;
};

}  // namespace vistrel

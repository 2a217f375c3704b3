#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "base/GSignal.h"

namespace vistrel {

class AddressFence;

// The folder of the page processes' guard module: the installed one beside
// the executable's bin folder (lib/vistrel/web-extensions), else the one
// the build made.
std::string PageGuardFolder();

// Puts the fence into every page process of a context: the engine loads
// the guard module from PageGuardFolder into each process it starts and
// gives it the fence as it is then; Refresh sends a changed fence to the
// processes already running. The module refuses every request of a page to
// an address behind the fence.
class PageGuard {
 public:
  // Before the context starts its first process. The fence must outlive
  // the guard.
  PageGuard(WebKitWebContext* context, const AddressFence& fence);
  PageGuard(const PageGuard&) = delete;
  PageGuard& operator=(const PageGuard&) = delete;

  // Before a load: the running processes learn of a change to the fence.
  void Refresh();

 private:
  void Initialize();

  WebKitWebContext* context_;
  const AddressFence& fence_;
  unsigned sent_;
  SignalConnection starting_;
};

}  // namespace vistrel

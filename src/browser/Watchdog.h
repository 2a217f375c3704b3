#pragma once

#include <functional>
#include <memory>

#include "base/Result.h"
#include "base/Timer.h"

namespace vistrel {

struct WatchdogTiming {
  unsigned intervalMs = 1000;  // how often the page is asked
  unsigned graceMs = 10000;    // how long it may take to answer
};

// Ends a page's process that stops answering. A page that keeps its process
// busy forever would hold every capture and the queue behind it, and the
// engine notices only when it has input to deliver. So the page is asked a
// trivial question now and then, one at a time; one left unanswered past the
// grace time ends the process, which reports the page as failed, and the
// next navigation starts a fresh process.
//
// Display-free: it asks and ends through the functions it is given.
class Watchdog {
 public:
  // Asks the page; the answer comes within timeoutMs, or ScriptTimeout then.
  using Ask = std::function<void(unsigned timeoutMs, Completion<void> answered)>;

  Watchdog(Ask ask, std::function<void()> endProcess, WatchdogTiming timing = {});

  // The page's process has ended: the question out to it goes unanswered,
  // and the next one goes to the process that follows.
  void ProcessEnded();

 private:
  struct Questions {
    std::function<void()> endProcess;
    bool asking = false;
    unsigned current = 0;  // numbers the questions, so a stale answer is known
  };
  void Tick();

  Ask ask_;
  WatchdogTiming timing_;
  // Shared with the answers still to come, which may outlive the watchdog.
  std::shared_ptr<Questions> questions_;
  Timer timer_;
};

}  // namespace vistrel

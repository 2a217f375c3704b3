/*
 * Each timer tick asks the page a question unless one is still out, and an answer that is a
 * ScriptTimeout ends the process. Ticks and answers meet in the shared question state.
 */
#include "browser/Watchdog.h"

#include <utility>

#include "base/Log.h"
#include "browser/ScriptTimeout.h"

namespace vistrel {

Watchdog::Watchdog(Ask ask, std::function<void()> endProcess, WatchdogTiming timing)
    : ask_(std::move(ask)),
      timing_(timing),
      questions_(std::make_shared<Questions>(Questions{std::move(endProcess)})),
      timer_(timing.intervalMs, true) {
  timer_.setOnTimer([this] { Tick(); });
}

void Watchdog::ProcessEnded() {
  questions_->asking = false;
  // Makes an outstanding answer stale: with question 4 out, current becomes 5, so answer 4 is
  // dropped and cannot end the new process.
  ++questions_->current;
}

void Watchdog::Tick() {
  if (questions_->asking) return;
  questions_->asking = true;
  const unsigned question = ++questions_->current;
  std::weak_ptr<Questions> weak = questions_;
  ask_(timing_.graceMs, [weak, question](Result<void> answer) {
    const std::shared_ptr<Questions> questions = weak.lock();
    if (!questions || questions->current != question) return;
    questions->asking = false;
    // Any answer, even a failure (the document went), shows a live process.
    if (!IsScriptTimeout(answer.error())) return;
    Log("Browser: the page does not answer; its process is ended", 2);
    questions->endProcess();
  });
}

}  // namespace vistrel

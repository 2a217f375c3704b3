/*
 * Queues navigations while the hold count is above zero and runs them once it returns to zero. The
 * gate owns the State and each Hold has only a weak pointer to it, so a Hold can end after the
 * gate is gone.
 */
#include "browser/NavigationGate.h"

#include <deque>
#include <utility>

#include "base/ErrorGuard.h"

namespace vistrel {

struct NavigationGate::State {
  struct Kept {
    std::function<void()> go;
    std::function<void()> cancel;
  };
  int holds = 0;
  std::deque<Kept> kept;
  std::function<void()> onOpened;

  void Release() {
    if (--holds > 0) return;
    // A navigation that goes on may close the gate again; what is left then
    // waits for that hold.
    while (holds == 0 && !kept.empty()) {
      // Taken off the queue before it runs, since go may itself call Pass or CancelKept and change
      // the queue.
      Kept next = std::move(kept.front());
      kept.pop_front();
      Guard([&] { next.go(); });
    }
    if (holds == 0 && onOpened) Guard(onOpened);
  }

  void CancelAll() {
    std::deque<Kept> dropped;
    // Swapped out first, so a cancel that passes a new navigation cannot disturb this loop.
    dropped.swap(kept);
    for (auto& navigation : dropped) {
      if (navigation.cancel) Guard(navigation.cancel);
    }
  }
};

NavigationGate::Hold& NavigationGate::Hold::operator=(Hold&& other) noexcept {
  if (this != &other) {
    // The other hold still counts here, so if both belong to one gate it stays closed.
    reset();
    state_ = std::move(other.state_);
  }
  return *this;
}

void NavigationGate::Hold::reset() {
  // The local pointer keeps State alive through Release even if a navigation destroys the gate.
  std::shared_ptr<State> state = state_.lock();
  state_.reset();
  if (state) state->Release();
}

NavigationGate::NavigationGate() : state_(std::make_shared<State>()) {}

NavigationGate::~NavigationGate() { state_->CancelAll(); }

NavigationGate::Hold NavigationGate::Close() {
  ++state_->holds;
  return Hold(state_);
}

bool NavigationGate::closed() const { return state_->holds > 0; }

void NavigationGate::Pass(std::function<void()> go, std::function<void()> cancel) {
  if (!closed()) {
    go();
    return;
  }
  state_->kept.push_back({std::move(go), std::move(cancel)});
}

void NavigationGate::CancelKept() { state_->CancelAll(); }

std::size_t NavigationGate::kept() const { return state_->kept.size(); }

void NavigationGate::setOnOpened(std::function<void()> handler) {
  state_->onOpened = std::move(handler);
}

}  // namespace vistrel

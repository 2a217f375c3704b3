#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace vistrel {

// Holds navigations back while something needs the page to stay as it is.
// While at least one hold lives, every navigation handed to Pass is kept;
// when the last hold ends, the kept ones go on in the order they came.
// Without a hold they go on at once.
class NavigationGate {
 public:
  struct State;

  // Keeps the gate closed while it lives. A hold that outlives its gate
  // ends quietly.
  class Hold {
   public:
    Hold() = default;
    ~Hold() { reset(); }
    Hold(Hold&& other) noexcept = default;
    Hold& operator=(Hold&& other) noexcept;
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

    // Ends the hold now; the kept navigations go on if it was the last one.
    void reset();
    bool holding() const { return !state_.expired(); }

   private:
    friend class NavigationGate;
    explicit Hold(std::weak_ptr<State> state) : state_(std::move(state)) {}
    std::weak_ptr<State> state_;
  };

  NavigationGate();
  // Cancels whatever is still kept.
  ~NavigationGate();
  NavigationGate(const NavigationGate&) = delete;
  NavigationGate& operator=(const NavigationGate&) = delete;

  Hold Close();
  bool closed() const;
  // Runs go now when the gate is open; otherwise keeps go and cancel until
  // the gate opens (go runs) or the kept navigations are dropped (cancel runs).
  void Pass(std::function<void()> go, std::function<void()> cancel = {});
  // Drops every kept navigation, running its cancel.
  void CancelKept();
  std::size_t kept() const;
  // Runs after the last hold has ended and the kept navigations have gone on.
  void setOnOpened(std::function<void()> handler);

 private:
  std::shared_ptr<State> state_;
};

}  // namespace vistrel

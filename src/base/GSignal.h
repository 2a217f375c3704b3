#pragma once

#include <glib-object.h>

#include <string>
#include <type_traits>
#include <utility>

#include "base/Error.h"
#include "base/ErrorGuard.h"
#include "base/GObjectPtr.h"

namespace vistrel {

// One handler of a GObject signal, disconnected when this object goes. It
// holds the instance weakly: an instance that died first took its handlers
// with it, and disconnecting from a freed object would be a crash.
class SignalConnection {
 public:
  SignalConnection() = default;
  SignalConnection(GObject* instance, gulong id) : instance_(instance), id_(id) {}
  ~SignalConnection() { disconnect(); }
  SignalConnection(SignalConnection&& other) noexcept
      : instance_(std::move(other.instance_)), id_(std::exchange(other.id_, 0)) {}
  SignalConnection& operator=(SignalConnection&& other) noexcept {
    if (this != &other) {
      disconnect();
      instance_ = std::move(other.instance_);
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }

  void disconnect() {
    if (id_ == 0) return;
    if (GObjectPtr<GObject> instance = instance_.lock()) {
      if (g_signal_handler_is_connected(instance.get(), id_)) {
        g_signal_handler_disconnect(instance.get(), id_);
      }
    }
    id_ = 0;
  }

 private:
  GWeakPtr<GObject> instance_;
  gulong id_ = 0;
};

namespace detail {

template <typename Signal, typename Receiver, typename Handler = typename Signal::Handler>
struct SignalThunk;

template <typename Signal, typename Receiver, typename R, typename... Args>
struct SignalThunk<Signal, Receiver, R(Args...)> {
  using Method = R (Receiver::*)(Args...);

  // The C side calls this with the instance first and the user data last.
  // Nothing may unwind through C frames, so a handler's exception ends in
  // the program's error guard here.
  template <Method M>
  static R Call(typename Signal::Instance*, Args... args, gpointer data) {
    auto* receiver = static_cast<Receiver*>(data);
    if constexpr (std::is_void_v<R>) {
      Guard([&] { (receiver->*M)(args...); });
    } else {
      R result{};
      Guard([&] { result = (receiver->*M)(args...); });
      return result;
    }
  }

  static void CheckAgainstRegistry(GObject* instance) {
    guint id = 0;
    GQuark detail = 0;
    if (!g_signal_parse_name(Signal::name, G_OBJECT_TYPE(instance), &id, &detail, TRUE)) {
      throw Error(std::string("No signal named ") + Signal::name);
    }
    GSignalQuery query;
    g_signal_query(id, &query);
    const bool returnsNothing = (query.return_type & ~G_SIGNAL_TYPE_STATIC_SCOPE) == G_TYPE_NONE;
    if (query.n_params != sizeof...(Args) || returnsNothing != std::is_void_v<R>) {
      throw Error(std::string("Handler does not fit the signal ") + Signal::name);
    }
  }
};

}  // namespace detail

// Connects a member function to a C signal. A signal is described once by a
// type with `Instance`, `Handler` (the C handler's type without the instance
// and the user data) and `name`; a method whose signature differs from the
// description does not compile. The description itself is checked against
// GLib's registry when connecting (count of arguments, void or not), so a
// wrong description fails at the first connection instead of corrupting the
// stack.
template <typename Signal, auto Method, typename Receiver>
SignalConnection Connect(typename Signal::Instance* instance, Receiver* receiver) {
  using Thunk = detail::SignalThunk<Signal, Receiver>;
  static_assert(std::is_same_v<decltype(Method), typename Thunk::Method>,
                "the handler's signature does not match the signal");
  auto* object = G_OBJECT(instance);
  Thunk::CheckAgainstRegistry(object);
  // The one place where a typed function becomes an untyped GCallback.
  const gulong id = g_signal_connect_data(
      object, Signal::name, reinterpret_cast<GCallback>(&Thunk::template Call<Method>), receiver,
      nullptr, GConnectFlags(0));
  return SignalConnection(object, id);
}

}  // namespace vistrel

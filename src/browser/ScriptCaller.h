#pragma once

#include <glibmm/main.h>
#include <sigc++/sigc++.h>
#include <webkit2/webkit2.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/Error.h"
#include "base/ErrorGuard.h"
#include "base/GObjectPtr.h"
#include "base/Result.h"

namespace vistrel {

// A question to the page that got no answer within its time.
class ScriptTimeout : public Error {
 public:
  explicit ScriptTimeout(const std::string& message) : Error(message) {}
};

// Asks the view's page and hands the answer to a completion on the main
// loop, never from inside the call itself. A pending call holds the caller
// and the view weakly: an answer that arrives after the caller is gone finds
// nobody and does nothing, and what is still in flight is cancelled when the
// caller goes.
class ScriptCaller : public sigc::trackable {
 public:
  // Our scripts run in a world of their own: they see the page's document
  // but none of its script globals, so a page that redefines
  // window.innerWidth or the style prototype cannot mislead a capture.
  static constexpr const char* kWorld = "vistrel";

  template <typename T>
  using Convert = std::function<T(JSCValue*)>;
  using StartCall = std::function<void(GCancellable*, GAsyncReadyCallback, gpointer)>;

  explicit ScriptCaller(WebKitWebView* view);
  ~ScriptCaller();
  ScriptCaller(const ScriptCaller&) = delete;
  ScriptCaller& operator=(const ScriptCaller&) = delete;

  // Runs body as an async function in our world, with the arguments (a{sv},
  // each a variable of the body; may be null). With timeoutMs, a call still
  // unanswered then completes with ScriptTimeout and its late answer is
  // dropped; 0 waits as long as the page takes.
  template <typename T>
  void Call(const std::string& body, GVariant* arguments, Convert<T> convert, Completion<T> done,
            unsigned timeoutMs = 0);

  // Any other asynchronous operation of the view, with the same promises:
  // start begins it with the caller's cancellable, callback and data; finish
  // reads its result, throwing on failure.
  template <typename T>
  void Start(StartCall start, std::function<T(WebKitWebView*, GAsyncResult*)> finish,
             Completion<T> done, unsigned timeoutMs = 0);

  // Hands a result to a completion from the main loop. The idle source goes
  // when the caller does.
  template <typename T>
  void Post(Completion<T> done, Result<T> result);

 private:
  // Reads an answer and returns what hands its result on; nothing when the
  // page has to be asked once more.
  using HandOver = std::function<void()>;
  using Read = std::function<HandOver(WebKitWebView*, GAsyncResult*)>;
  using Fail = std::function<void(std::exception_ptr)>;
  struct Pending;
  struct Alive {};

  template <typename T, typename Finish>
  static HandOver Outcome(const Finish& finish, std::shared_ptr<Completion<T>> done);
  void Begin(StartCall start, Read read, Fail fail, unsigned timeoutMs);
  static void Send(const std::shared_ptr<Pending>& pending);
  static void Finished(GObject*, GAsyncResult* result, gpointer data);

  WebKitWebView* view_;
  GObjectPtr<GCancellable> cancellable_;
  std::shared_ptr<Alive> alive_ = std::make_shared<Alive>();
};

// Throws vistrel::Error "<what>: <message>", taking the error over.
[[noreturn]] void ThrowGError(GError* error, const std::string& what);

// The first count items of an array the page answered, as numbers; throws
// `missing` when one is not a number.
std::vector<int> ReadNumbers(JSCValue* value, int count, const char* missing);
// The same for texts.
std::vector<std::string> ReadTexts(JSCValue* value, int count, const char* missing);

template <typename T>
void ScriptCaller::Call(const std::string& body, GVariant* arguments, Convert<T> convert,
                        Completion<T> done, unsigned timeoutMs) {
  // Held for as long as the call may be sent.
  std::shared_ptr<GVariant> variables;
  if (arguments) variables.reset(g_variant_ref_sink(arguments), g_variant_unref);
  StartCall start = [view = view_, body, variables](GCancellable* cancellable,
                                                    GAsyncReadyCallback callback, gpointer data) {
    webkit_web_view_call_async_javascript_function(view, body.c_str(), -1, variables.get(), kWorld,
                                                   nullptr, cancellable, callback, data);
  };
  auto finish = [convert = std::move(convert)](WebKitWebView* view, GAsyncResult* result) -> T {
    GError* error = nullptr;
    GObjectPtr<JSCValue> value(
        webkit_web_view_call_async_javascript_function_finish(view, result, &error));
    if (!value) ThrowGError(error, "The page could not be asked");
    return convert(value.get());
  };
  Start<T>(std::move(start), std::move(finish), std::move(done), timeoutMs);
}

template <typename T, typename Finish>
ScriptCaller::HandOver ScriptCaller::Outcome(const Finish& finish,
                                             std::shared_ptr<Completion<T>> done) {
  std::shared_ptr<Result<T>> outcome;
  try {
    if constexpr (std::is_void_v<T>) {
      finish();
      outcome = std::make_shared<Result<T>>(Result<T>::Ok());
    } else {
      outcome = std::make_shared<Result<T>>(Result<T>::Ok(finish()));
    }
  } catch (...) {
    outcome = std::make_shared<Result<T>>(Result<T>::Fail(std::current_exception()));
  }
  return [done = std::move(done), outcome] { Guard([&] { (*done)(std::move(*outcome)); }); };
}

template <typename T>
void ScriptCaller::Start(StartCall start, std::function<T(WebKitWebView*, GAsyncResult*)> finish,
                         Completion<T> done, unsigned timeoutMs) {
  auto shared = std::make_shared<Completion<T>>(std::move(done));
  Read read = [finish = std::move(finish), shared](WebKitWebView* view, GAsyncResult* result) {
    return Outcome<T>([&] { return finish(view, result); }, shared);
  };
  Fail fail = [shared](std::exception_ptr error) {
    Guard([&] { (*shared)(Result<T>::Fail(std::move(error))); });
  };
  Begin(std::move(start), std::move(read), std::move(fail), timeoutMs);
}

template <typename T>
void ScriptCaller::Post(Completion<T> done, Result<T> result) {
  Glib::signal_idle().connect_once(sigc::track_obj(
      [done = std::move(done), result = std::move(result)] {
        // Copied out: the completion may end the caller, and this source with it.
        const Completion<T> call = done;
        Result<T> outcome = result;
        Guard([&] { call(std::move(outcome)); });
      },
      *this));
}

}  // namespace vistrel

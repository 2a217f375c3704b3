#pragma once

#include <glibmm/main.h>
#include <sigc++/sigc++.h>
#include <webkit2/webkit2.h>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/Error.h"
#include "base/ErrorGuard.h"
#include "base/GObjectPtr.h"
#include "base/Result.h"
#include "browser/PageScripts.h"
#include "browser/ScriptTimeout.h"

namespace vistrel {

// The named arguments of a page function, in the order it takes them.
// They travel as variables of the call, not spliced into its text, so no
// value needs quoting.
class ScriptArguments {
 public:
  ScriptArguments& Add(const std::string& name, int value);
  ScriptArguments& Add(const std::string& name, const std::string& value);

  std::vector<std::string> names() const;
  // As a{sv}; null without arguments.
  std::shared_ptr<GVariant> variables() const;

 private:
  struct Argument {
    std::string name;
    std::shared_ptr<GVariant> value;
  };
  std::vector<Argument> arguments_;
};

// Asks the view's page and hands the answer to a completion on the main
// loop, never from inside the call itself. A pending call holds the caller
// and the view weakly: an answer that arrives after the caller is gone finds
// nobody and does nothing, and what is still in flight is cancelled when the
// caller goes.
class ScriptCaller : public sigc::trackable {
 public:
  template <typename T>
  using Convert = std::function<T(JSCValue*)>;
  using StartCall = std::function<void(GCancellable*, GAsyncReadyCallback, gpointer)>;

  // Puts the library of page functions into every top document the view
  // loads from now on.
  ScriptCaller(WebKitWebView* view, const PageScripts& scripts);
  ~ScriptCaller();
  ScriptCaller(const ScriptCaller&) = delete;
  ScriptCaller& operator=(const ScriptCaller&) = delete;

  // Calls one of the page functions in our world; convert reads its answer.
  // With timeoutMs, a call still unanswered then completes with
  // ScriptTimeout and its late answer is dropped; 0 waits as long as the
  // page takes.
  template <typename T>
  void Call(PageFunction function, const ScriptArguments& arguments, Convert<T> convert,
            Completion<T> done, unsigned timeoutMs = 0);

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
  template <typename T>
  static Fail FailWith(std::shared_ptr<Completion<T>> done);
  void Begin(StartCall start, Read read, Fail fail, unsigned timeoutMs);
  static void Send(const std::shared_ptr<Pending>& pending);
  static void Finished(GObject*, GAsyncResult* result, gpointer data);

  struct UserScriptUnref {
    void operator()(WebKitUserScript* script) const { webkit_user_script_unref(script); }
  };

  WebKitWebView* view_;
  const PageScripts& scripts_;
  std::unique_ptr<WebKitUserScript, UserScriptUnref> library_;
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
void ScriptCaller::Call(PageFunction function, const ScriptArguments& arguments, Convert<T> convert,
                        Completion<T> done, unsigned timeoutMs) {
  // A document that started without the library (the view's first, empty
  // one) answers null; it is then asked once more with the library in front.
  auto withLibrary = std::make_shared<bool>(false);
  StartCall start = [view = view_, scripts = &scripts_, function, names = arguments.names(),
                     variables = arguments.variables(), withLibrary](
                        GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
    const std::string body = *withLibrary ? scripts->CallBodyWithLibrary(function, names)
                                          : scripts->CallBody(function, names);
    webkit_web_view_call_async_javascript_function(view, body.c_str(), -1, variables.get(),
                                                   PageScripts::kWorld, nullptr, cancellable,
                                                   callback, data);
  };
  auto shared = std::make_shared<Completion<T>>(std::move(done));
  Read read = [convert = std::move(convert), shared, withLibrary](
                  WebKitWebView* view, GAsyncResult* result) -> HandOver {
    GError* error = nullptr;
    GObjectPtr<JSCValue> answer(
        webkit_web_view_call_async_javascript_function_finish(view, result, &error));
    if (answer && jsc_value_is_null(answer.get()) && !*withLibrary) {
      *withLibrary = true;
      return {};
    }
    return Outcome<T>(
        [&]() -> T {
          if (!answer) ThrowGError(error, "The page could not be asked");
          if (!jsc_value_is_array(answer.get())) throw Error("The page has no scripts of ours");
          GObjectPtr<JSCValue> value(jsc_value_object_get_property_at_index(answer.get(), 0));
          return convert(value.get());
        },
        shared);
  };
  Begin(std::move(start), std::move(read), FailWith(shared), timeoutMs);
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
  Begin(std::move(start), std::move(read), FailWith(shared), timeoutMs);
}

template <typename T>
ScriptCaller::Fail ScriptCaller::FailWith(std::shared_ptr<Completion<T>> done) {
  return [done = std::move(done)](std::exception_ptr error) {
    Guard([&] { (*done)(Result<T>::Fail(std::move(error))); });
  };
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

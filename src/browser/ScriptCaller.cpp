/*
 * Runs asynchronous calls into a page and hands back one outcome for each, an answer or a timeout.
 * Begin records the call in a shared Pending, Send starts it, and Finished reads the result and
 * either hands it over or sends the same call again. The Pending outlives the caller if need be,
 * so a late completion can still tell that nobody is waiting. The helpers at the end check and
 * convert the values a script answers.
 */
#include "browser/ScriptCaller.h"

namespace vistrel {

struct ScriptCaller::Pending {
  std::weak_ptr<Alive> alive;
  GWeakPtr<WebKitWebView> view;
  GObjectPtr<GCancellable> cancellable;
  StartCall start;
  Read read;
  Fail fail;
  // Set by whichever comes first, the answer or the timeout; the other then does nothing.
  bool over = false;
  sigc::connection timeout;
};

ScriptArguments& ScriptArguments::Add(const std::string& name, int value) {
  // A new GVariant has a floating reference; sinking it gives the shared pointer one of its own
  // for g_variant_unref to drop.
  arguments_.push_back({name, {g_variant_ref_sink(g_variant_new_int32(value)), g_variant_unref}});
  return *this;
}

ScriptArguments& ScriptArguments::Add(const std::string& name, const std::string& value) {
  arguments_.push_back(
      {name, {g_variant_ref_sink(g_variant_new_string(value.c_str())), g_variant_unref}});
  return *this;
}

std::vector<std::string> ScriptArguments::names() const {
  std::vector<std::string> names;
  for (const Argument& argument : arguments_) names.push_back(argument.name);
  return names;
}

std::shared_ptr<GVariant> ScriptArguments::variables() const {
  if (arguments_.empty()) return nullptr;
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
  for (const Argument& argument : arguments_) {
    // The builder takes its own reference to each value, so the dictionary stays valid after these
    // arguments are gone.
    g_variant_builder_add(&builder, "{sv}", argument.name.c_str(), argument.value.get());
  }
  return {g_variant_ref_sink(g_variant_builder_end(&builder)), g_variant_unref};
}

ScriptCaller::ScriptCaller(WebKitWebView* view, const PageScripts& scripts)
    : view_(view),
      scripts_(scripts),
      library_(webkit_user_script_new_for_world(
          scripts.library().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, PageScripts::kWorld, nullptr, nullptr)),
      cancellable_(g_cancellable_new()) {
  // Serves documents that start from now on; one already in the view has to get the library with
  // the call.
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view),
                                         library_.get());
}

// Finished still runs for a cancelled call, finds the caller gone and only frees what the call
// held.
ScriptCaller::~ScriptCaller() { g_cancellable_cancel(cancellable_.get()); }

void ScriptCaller::Begin(StartCall start, Read read, Fail fail, unsigned timeoutMs) {
  auto pending = std::make_shared<Pending>();
  pending->alive = alive_;
  pending->view.reset(view_);
  pending->cancellable.reset(G_CANCELLABLE(g_object_ref(cancellable_.get())));
  pending->start = std::move(start);
  pending->read = std::move(read);
  pending->fail = std::move(fail);
  // Zero means no limit. The time runs from here across all repeats of the call, since Send does
  // not restart it.
  if (timeoutMs > 0) {
    pending->timeout = Glib::signal_timeout().connect(
        sigc::track_obj(
            [pending, timeoutMs] {
              // The completion may end the caller, and this source with it.
              const std::shared_ptr<Pending> keep = pending;
              if (keep->over) return false;
              // Set before fail runs, so an answer arriving during or after it is ignored. The
              // call in the page is not cancelled here.
              keep->over = true;
              keep->fail(std::make_exception_ptr(ScriptTimeout("The page gave no answer within " +
                                                               std::to_string(timeoutMs) + " ms")));
              return false;
            },
            *this),
        timeoutMs);
  }
  Send(pending);
}

void ScriptCaller::Send(const std::shared_ptr<Pending>& pending) {
  // The C callback can carry only a plain pointer, so a shared pointer on the heap travels as its
  // data. Finished deletes it, once for each start.
  pending->start(pending->cancellable.get(), &Finished, new std::shared_ptr<Pending>(pending));
}

void ScriptCaller::Finished(GObject*, GAsyncResult* result, gpointer data) {
  const std::shared_ptr<Pending> pending =
      *std::unique_ptr<std::shared_ptr<Pending>>(static_cast<std::shared_ptr<Pending>*>(data));
  if (pending->over || pending->alive.expired()) return;  // given up, or nobody left to tell
  // Holds the view for as long as its result is being read.
  GObjectPtr<WebKitWebView> view = pending->view.lock();
  if (!view) return;
  HandOver handOver = pending->read(view.get(), result);
  // An empty hand-over asks for another try; `over` stays false and the timeout keeps running.
  if (!handOver) return Send(pending);
  // The call is closed before the hand-over, which may end the caller; nothing after it touches
  // the caller.
  pending->over = true;
  pending->timeout.disconnect();
  handOver();
}

// Takes ownership of the error, and accepts null, which reads as "unknown error".
void ThrowGError(GError* error, const std::string& what) {
  GErrorPtr owned(error);
  throw Error(what + ": " + (owned ? owned->message : "unknown error"));
}

namespace {

template <typename T, typename Is, typename To>
std::vector<T> ReadItems(JSCValue* value, int count, const char* missing, Is is, To to) {
  std::vector<T> items;
  for (int i = 0; i < count; ++i) {
    GObjectPtr<JSCValue> item(jsc_value_object_get_property_at_index(value, i));
    // An index past the array's end gives undefined, which fails the type check. With a count of
    // 2, [10] throws, while [10, 20, 30] gives 10 and 20.
    if (!item || !is(item.get())) throw Error(missing);
    items.push_back(to(item.get()));
  }
  return items;
}

}  // namespace

std::vector<int> ReadNumbers(JSCValue* value, int count, const char* missing) {
  // Fractions are cut off by the conversion: 12.7 becomes 12.
  return ReadItems<int>(value, count, missing, jsc_value_is_number, jsc_value_to_int32);
}

std::vector<std::string> ReadTexts(JSCValue* value, int count, const char* missing) {
  return ReadItems<std::string>(value, count, missing, jsc_value_is_string, [](JSCValue* item) {
    GTextPtr text(jsc_value_to_string(item));
    return std::string(text.get());
  });
}

}  // namespace vistrel

#include "browser/LoadTracker.h"

#include <glibmm/main.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "base/ErrorGuard.h"
#include "base/GObjectPtr.h"
#include "base/Log.h"
#include "browser/NullableText.h"

namespace vistrel {
namespace {

struct LoadChangedSignal {
  using Instance = WebKitWebView;
  using Handler = void(WebKitLoadEvent);
  static constexpr const char* name = "load-changed";
};
struct LoadFailedSignal {
  using Instance = WebKitWebView;
  using Handler = gboolean(WebKitLoadEvent, const char*, GError*);
  static constexpr const char* name = "load-failed";
};
struct WebProcessTerminated {
  using Instance = WebKitWebView;
  using Handler = void(WebKitWebProcessTerminationReason);
  static constexpr const char* name = "web-process-terminated";
};
struct ProgressNotify {
  using Instance = WebKitWebView;
  using Handler = void(GParamSpec*);
  static constexpr const char* name = "notify::estimated-load-progress";
};
struct ResourceLoadStarted {
  using Instance = WebKitWebView;
  using Handler = void(WebKitWebResource*, WebKitURIRequest*);
  static constexpr const char* name = "resource-load-started";
};
struct ResourceFinished {
  using Instance = WebKitWebResource;
  using Handler = void();
  static constexpr const char* name = "finished";
};
struct ResourceFailed {
  using Instance = WebKitWebResource;
  using Handler = void(GError*);
  static constexpr const char* name = "failed";
};
struct FrameMessageReceived {
  using Instance = WebKitUserContentManager;
  using Handler = void(WebKitJavascriptResult*);
  // The detail is PageScripts::kFrameChannel.
  static constexpr const char* name = "script-message-received::vistrelFrame";
};

// How long a failed load may wait for WebKit's error page to start.
constexpr unsigned kErrorPageWaitMs = 3000;
// The longest load timeout a timer is armed for (a day); more is no limit.
constexpr int kLongestTimeoutSeconds = 24 * 60 * 60;
// The load timeout when its source fails: the setting's default.
constexpr int kFallbackTimeoutSeconds = 30;

std::int64_t NowMs() { return g_get_monotonic_time() / 1000; }

bool Loading(ReadyState state) {
  return state == ReadyState::Loading || state == ReadyState::Interactive;
}

}  // namespace

LoadTracker::LoadTracker(WebKitWebView* view, const PageScripts& scripts,
                         std::function<bool()> navigationsHeld)
    : view_(view), navigationsHeld_(std::move(navigationsHeld)) {
  connections_.push_back(
      vistrel::Connect<LoadChangedSignal, &LoadTracker::LoadChanged>(view, this));
  connections_.push_back(vistrel::Connect<LoadFailedSignal, &LoadTracker::LoadFailed>(view, this));
  connections_.push_back(
      vistrel::Connect<WebProcessTerminated, &LoadTracker::Terminated>(view, this));
  connections_.push_back(vistrel::Connect<ProgressNotify, &LoadTracker::Progress>(view, this));
  connections_.push_back(
      vistrel::Connect<ResourceLoadStarted, &LoadTracker::ResourceStarted>(view, this));
  // Frame documents report their start and their end through a channel
  // that only our world sees.
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  connections_.push_back(
      vistrel::Connect<FrameMessageReceived, &LoadTracker::FrameMessage>(content, this));
  webkit_user_content_manager_register_script_message_handler_in_world(
      content, PageScripts::kFrameChannel, PageScripts::kWorld);
  frameScript_.reset(webkit_user_script_new_for_world(
      scripts.frameScript().c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, PageScripts::kWorld, nullptr, nullptr));
  webkit_user_content_manager_add_script(content, frameScript_.get());
}

LoadTracker::~LoadTracker() {
  errorPageWait_.disconnect();
  settleTimer_.disconnect();
  timeoutTimer_.disconnect();
  trackedResources_.clear();
  connections_.clear();
}

ReadyState LoadTracker::state() const {
  if (readyState_ == ReadyState::Complete && frames_.busy()) return ReadyState::Interactive;
  return readyState_;
}

void LoadTracker::NoteLoadRequested() {
  // WebKit reports load-started only once the web process has begun, which
  // is later; until then a poll of ReadyState must not see the old page as
  // complete. A request that starts nothing (an address WebKit rejects at
  // once) leaves the state alone.
  if (webkit_web_view_is_loading(view_)) {
    readyState_ = ReadyState::Loading;
    RestartTimeout();
  }
}

void LoadTracker::LetGo(const std::string& uri) {
  frames_.NavigationLetGo(uri, NowMs());
  Sync();
}

void LoadTracker::NavigationsReleased() {
  if (!timeoutDue_) return;
  if (Loading(state())) {
    TimedOut();
  } else {
    timeoutDue_ = false;
  }
}

void LoadTracker::LoadChanged(WebKitLoadEvent event) {
  auto keep = shared_from_this();
  // While the wait runs, the next start is that of the error page.
  const bool errorPageStarts = event == WEBKIT_LOAD_STARTED && errorPageWait_.connected();
  if (event != WEBKIT_LOAD_FINISHED) errorPageWait_.disconnect();
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      frames_.MainLoadStarted();
      readyState_ = ReadyState::Loading;
      pageRefused_ = false;
      RestartTimeout();
      if (!errorPageStarts) started.emit(Text(webkit_web_view_get_uri(view_)));
      break;
    case WEBKIT_LOAD_REDIRECTED:
      readyState_ = ReadyState::Loading;
      break;
    case WEBKIT_LOAD_COMMITTED:
      readyState_ = ReadyState::Interactive;
      // The old document and its frames are gone.
      ++documentSerial_;
      ForgetFrames();
      committed.emit(Text(webkit_web_view_get_uri(view_)));
      break;
    case WEBKIT_LOAD_FINISHED:
      if (std::exchange(errorPageFollows_, false)) {
        // The failed load ends here; WebKit's error page starts a moment
        // later and brings its own start, commit and finish. Completion
        // means the error page is there, so the state must not touch 4 in
        // between. Should the error page never come, complete anyway.
        readyState_ = ReadyState::Loading;
        errorPageWait_ = Glib::signal_timeout().connect(sigc::track_obj(
                                                            [this] {
                                                              Complete();
                                                              return false;
                                                            },
                                                            *this),
                                                        kErrorPageWaitMs);
        break;
      }
      Complete();
      break;
  }
  Sync();
}

gboolean LoadTracker::LoadFailed(WebKitLoadEvent, const char* uri, GError* error) {
  // A stopped load, one replaced by another, and a response we refused
  // (a download) are no navigation errors: WebKit shows no error page for
  // them and the page shown stays.
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) return FALSE;
  if (g_error_matches(error, WEBKIT_POLICY_ERROR,
                      WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
    // A load replaced by another one ends so too; only a page whose own
    // response we refused (a download) is no page. The one before stays.
    if (std::exchange(pageRefused_, false)) {
      failed.emit(Text(uri), {}, LoadFailure::Download);
    }
    return FALSE;
  }
  errorPageFollows_ = true;
  failed.emit(Text(uri), Text(error ? error->message : nullptr), LoadFailure::Network);
  return FALSE;  // WebKit's own error page follows
}

void LoadTracker::AddressRefused(const std::string& uri) {
  auto keep = shared_from_this();
  failed.emit(uri, "address refused", LoadFailure::Network);
}

void LoadTracker::Terminated(WebKitWebProcessTerminationReason reason) {
  auto keep = shared_from_this();
  const char* why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "memory limit"
                    : reason == WEBKIT_WEB_PROCESS_CRASHED             ? "crashed"
                                                                       : "ended";
  Log(std::string("Browser: the page's process ended (") + why + ")", 2);
  // No load event follows, and nothing more will come of this page; a host
  // waiting for completion would wait forever.
  const std::string uri = Text(webkit_web_view_get_uri(view_));
  errorPageWait_.disconnect();
  ++documentSerial_;
  ForgetFrames();
  readyState_ = ReadyState::Complete;
  Sync();
  failed.emit(uri, std::string("the page's process ended (") + why + ")",
              LoadFailure::ProcessEnded);
  processEnded.emit(uri);
}

void LoadTracker::Progress(GParamSpec*) {
  // The progress of a finished load has been reported as over already; a
  // late "1.0" must not light the progress display again.
  if (readyState_ == ReadyState::Complete || readyState_ == ReadyState::Uninitialized) return;
  const double progress = webkit_web_view_get_estimated_load_progress(view_);
  progressed.emit(std::clamp(static_cast<int>(std::lround(progress * 100)), 1, 100));
}

void LoadTracker::ResourceStarted(WebKitWebResource* resource, WebKitURIRequest* request) {
  const std::uint64_t id = nextResourceId_++;
  if (!frames_.ResourceStarted(id, Text(webkit_uri_request_get_uri(request)))) return;
  auto tracked = std::make_unique<TrackedResource>(TrackedResource{*this, id, {}, {}});
  tracked->finished =
      vistrel::Connect<ResourceFinished, &TrackedResource::Finished>(resource, tracked.get());
  tracked->failed =
      vistrel::Connect<ResourceFailed, &TrackedResource::Failed>(resource, tracked.get());
  trackedResources_.emplace(id, std::move(tracked));
  Sync();
}

void LoadTracker::ResourceEnded(std::uint64_t id) {
  frames_.ResourceEnded(id);
  trackedResources_.erase(id);
  Sync();
}

void LoadTracker::FrameMessage(WebKitJavascriptResult* message) {
  JSCValue* value = webkit_javascript_result_get_js_value(message);
  if (!value || !jsc_value_is_array(value)) return;
  std::string parts[2];
  for (int i = 0; i < 2; ++i) {
    GObjectPtr<JSCValue> item(jsc_value_object_get_property_at_index(value, i));
    if (!item || !jsc_value_is_string(item.get())) return;
    GTextPtr text(jsc_value_to_string(item.get()));
    parts[i] = text.get();
  }
  if (parts[0] == "start") {
    frames_.DocumentStarted(parts[1]);
  } else if (parts[0] == "end") {
    frames_.DocumentEnded(parts[1]);
  }
  Sync();
}

void LoadTracker::Complete() {
  readyState_ = ReadyState::Complete;
  Sync();
  completed.emit();
}

void LoadTracker::ForgetFrames() {
  frames_.Clear();
  trackedResources_.clear();
}

void LoadTracker::Sync() {
  settleTimer_.disconnect();
  const std::int64_t now = NowMs();
  if (const std::optional<std::int64_t> next = frames_.Settle(now)) {
    settleTimer_ = Glib::signal_timeout().connect(sigc::track_obj(
                                                      [this] {
                                                        Sync();
                                                        return false;
                                                      },
                                                      *this),
                                                  static_cast<unsigned>(*next - now));
  }
  if (Loading(state())) {
    if (!timeoutTimer_.connected()) StartTimeout();
  } else {
    timeoutTimer_.disconnect();
    timeoutDue_ = false;
  }
  if (state() != toldState_) {
    toldState_ = state();
    stateChanged.emit(toldState_);
  }
}

void LoadTracker::RestartTimeout() {
  timeoutTimer_.disconnect();
  timeoutDue_ = false;
  StartTimeout();
}

void LoadTracker::StartTimeout() {
  if (!timeoutSource_) return;
  // A source that fails has its error reported; the load still gets a limit.
  int seconds = kFallbackTimeoutSeconds;
  Guard([&] { seconds = timeoutSource_(); });
  if (seconds <= 0 || seconds > kLongestTimeoutSeconds) return;
  timeoutSeconds_ = seconds;
  timeoutTimer_ = Glib::signal_timeout().connect(sigc::track_obj(
                                                     [this] {
                                                       TimedOut();
                                                       return false;
                                                     },
                                                     *this),
                                                 static_cast<unsigned>(seconds) * 1000u);
}

void LoadTracker::TimedOut() {
  timeoutTimer_.disconnect();
  // A capture in flight must not see its page stopped; the page is stopped
  // once it has finished.
  if (navigationsHeld_()) {
    timeoutDue_ = true;
    return;
  }
  timeoutDue_ = false;
  auto keep = shared_from_this();
  // Until a new page is committed the view's address is the old page's; the
  // main resource names the page being loaded.
  std::string uri;
  if (readyState_ != ReadyState::Complete) {
    if (WebKitWebResource* main = webkit_web_view_get_main_resource(view_)) {
      uri = Text(webkit_web_resource_get_uri(main));
    }
  }
  if (uri.empty()) uri = Text(webkit_web_view_get_uri(view_));
  Log("Load timeout: " + uri + " still loading after " + std::to_string(timeoutSeconds_) +
          " s, stopped",
      1);
  errorPageFollows_ = false;
  errorPageWait_.disconnect();
  webkit_web_view_stop_loading(view_);
  ForgetFrames();
  Complete();
  timedOut.emit(uri);
}

}  // namespace vistrel

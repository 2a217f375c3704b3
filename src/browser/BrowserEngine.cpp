#include "browser/BrowserEngine.h"

#include <cairo.h>
#include <gtkmm.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "base/Error.h"
#include "base/ErrorGuard.h"
#include "base/GObjectPtr.h"
#include "base/GSignal.h"
#include "base/Log.h"
#include "browser/CaptureSize.h"
#include "browser/FrameLoads.h"
#include "browser/OffscreenHost.h"
#include "browser/PagePolicy.h"
#include "browser/PageScripts.h"
#include "browser/ScriptCaller.h"
#include "browser/ScrollbarPainter.h"
#include "browser/SurfaceToBitmap.h"
#include "browser/Watchdog.h"

namespace vistrel {
namespace {

// The C signals the engine listens to, each described once.
struct LoadChanged {
  using Instance = WebKitWebView;
  using Handler = void(WebKitLoadEvent);
  static constexpr const char* name = "load-changed";
};
struct LoadFailed {
  using Instance = WebKitWebView;
  using Handler = gboolean(WebKitLoadEvent, const char*, GError*);
  static constexpr const char* name = "load-failed";
};
struct MouseTargetChanged {
  using Instance = WebKitWebView;
  using Handler = void(WebKitHitTestResult*, guint);
  static constexpr const char* name = "mouse-target-changed";
};
struct WebProcessTerminated {
  using Instance = WebKitWebView;
  using Handler = void(WebKitWebProcessTerminationReason);
  static constexpr const char* name = "web-process-terminated";
};
struct TitleNotify {
  using Instance = WebKitWebView;
  using Handler = void(GParamSpec*);
  static constexpr const char* name = "notify::title";
};
struct FaviconNotify {
  using Instance = WebKitWebView;
  using Handler = void(GParamSpec*);
  static constexpr const char* name = "notify::favicon";
};
struct ProgressNotify {
  using Instance = WebKitWebView;
  using Handler = void(GParamSpec*);
  static constexpr const char* name = "notify::estimated-load-progress";
};
struct HistoryChanged {
  using Instance = WebKitBackForwardList;
  using Handler = void(WebKitBackForwardListItem*, gpointer);
  static constexpr const char* name = "changed";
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
struct FrameMessage {
  using Instance = WebKitUserContentManager;
  using Handler = void(WebKitJavascriptResult*);
  // The detail is PageScripts::kFrameChannel.
  static constexpr const char* name = "script-message-received::vistrelFrame";
};

// How long a failed load may wait for WebKit's error page to start.
constexpr unsigned kErrorPageWaitMs = 3000;
// The longest load timeout a timer is armed for (a day); more is no limit.
constexpr int kLongestLoadTimeoutSeconds = 24 * 60 * 60;
// The load timeout when its source fails: the setting's default.
constexpr int kFallbackLoadTimeoutSeconds = 30;
std::string Text(const char* text) { return text ? text : ""; }

// WebKit's snapshot is a cairo image in native-endian 0xAARRGGBB words with
// premultiplied alpha.
Bitmap SurfaceToBitmap(cairo_surface_t* surface) {
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) {
    throw Error("The browser view gave no image");
  }
  const cairo_format_t format = cairo_image_surface_get_format(surface);
  if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) {
    throw Error("The browser view gave an image of an unknown pixel format");
  }
  cairo_surface_flush(surface);
  return SurfaceToBitmap(SurfacePixels{
      cairo_image_surface_get_data(surface), cairo_image_surface_get_stride(surface),
      cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface),
      format == CAIRO_FORMAT_RGB24 ? SurfaceAlpha::Opaque : SurfaceAlpha::Premultiplied});
}

std::int64_t NowMs() { return g_get_monotonic_time() / 1000; }

struct UserScriptUnref {
  void operator()(WebKitUserScript* script) const { webkit_user_script_unref(script); }
};

struct SurfaceDestroy {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDestroy>;

struct MemoryPressureSettingsFree {
  void operator()(WebKitMemoryPressureSettings* settings) const {
    webkit_memory_pressure_settings_free(settings);
  }
};

// Each engine has a context of its own, since the page processes' memory
// limit can only be given to a context as it is made.
WebKitWebContext* NewContext(const PageLimits& limits) {
  if (limits.memoryMb == 0) return webkit_web_context_new();
  std::unique_ptr<WebKitMemoryPressureSettings, MemoryPressureSettingsFree> memory(
      webkit_memory_pressure_settings_new());
  webkit_memory_pressure_settings_set_memory_limit(memory.get(), limits.memoryMb);
  // The engine frees what it can near the limit and ends the process at it;
  // a page allocating without end must be stopped within a second or so.
  // Each threshold must stay above the one before it, so strict goes first.
  webkit_memory_pressure_settings_set_strict_threshold(memory.get(), 0.9);
  webkit_memory_pressure_settings_set_conservative_threshold(memory.get(), 0.8);
  webkit_memory_pressure_settings_set_kill_threshold(memory.get(), 1.0);
  webkit_memory_pressure_settings_set_poll_interval(memory.get(), 0.5);
  return WEBKIT_WEB_CONTEXT(
      g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", memory.get(), nullptr));
}

}  // namespace

struct BrowserEngine::Impl : sigc::trackable, std::enable_shared_from_this<Impl> {
  Impl(BrowserEngine& owner, const PageLimits& limits);
  ~Impl();
  void Connect();

  GtkWidget* gtkView() const { return GTK_WIDGET(view.get()); }
  void NoteLoadRequested();
  void Complete();
  void UpdateCommandState();

  // Signal handlers.
  void LoadChangedHandler(WebKitLoadEvent event);
  gboolean LoadFailedHandler(WebKitLoadEvent event, const char* uri, GError* error);
  void MouseTargetHandler(WebKitHitTestResult* hit, guint modifiers);
  void TerminatedHandler(WebKitWebProcessTerminationReason reason);
  void TitleHandler(GParamSpec*);
  void FaviconHandler(GParamSpec*);
  void ProgressHandler(GParamSpec*);
  void HistoryHandler(WebKitBackForwardListItem*, gpointer);
  void ResourceLoadStartedHandler(WebKitWebResource* resource, WebKitURIRequest* request);
  void FrameMessageHandler(WebKitJavascriptResult* message);

  // The ready state as the host sees it: frames still loading keep a
  // finished main document from being complete.
  ReadyState EffectiveState() const;
  // A navigation goes on; frames count it as loading until it shows itself.
  void LetGo(const std::string& uri);
  void ResourceEnded(std::uint64_t id);
  void ForgetFrames();
  // Brings the settle and load timers in line with the current state.
  void SyncLoadState();
  void RestartLoadTimer();
  void StartLoadTimer();
  void LoadTimedOut();
  void AfterNavigationsReleased();

  // The resource that brings a frame's document, watched until it ends.
  struct TrackedResource {
    Impl& engine;
    std::uint64_t id;
    SignalConnection finished;
    SignalConnection failed;
    // Each ends the tracking, which frees this object: nothing of it is
    // touched afterwards.
    void Finished() { engine.ResourceEnded(id); }
    void Failed(GError*) { engine.ResourceEnded(id); }
  };

  BrowserEngine& owner;
  GObjectPtr<WebKitWebContext> context;
  GObjectPtr<WebKitWebView> view;
  Gtk::Widget* widget = nullptr;  // gtkmm's wrapper of the view, owned by the view
  PageScripts scripts;
  std::unique_ptr<ScriptCaller> caller;
  std::vector<SignalConnection> connections;

  ReadyState readyState = ReadyState::Uninitialized;
  FrameLoads frames;
  std::map<std::uint64_t, std::unique_ptr<TrackedResource>> trackedResources;
  std::uint64_t nextResourceId = 1;
  sigc::connection settleTimer;
  std::function<int()> loadTimeoutSource;
  int loadTimeoutSeconds = 0;  // of the timer running
  sigc::connection loadTimer;
  bool timeoutDue = false;  // ran out while navigations were held
  unsigned documentSerial = 0;
  // The toolkit's overlay scrolling while classic scrollbars are asked for.
  std::optional<gboolean> overlayScrollingBefore;
  std::unique_ptr<WebKitUserScript, UserScriptUnref> frameScript;
  bool errorPageFollows = false;
  bool pageRefused = false;  // the loading page's own response was refused
  sigc::connection errorPageWait;
  std::unique_ptr<Watchdog> watchdog;
  std::shared_ptr<PagePolicy> policy;
  bool canGoBack = false;
  bool canGoForward = false;
  std::string statusText;

  std::unique_ptr<OffscreenHost> host;
};

BrowserEngine::Impl::Impl(BrowserEngine& owner, const PageLimits& limits)
    : owner(owner),
      context(AdoptObject(NewContext(limits))),
      view(AdoptObject(WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context.get())))),
      caller(std::make_unique<ScriptCaller>(view.get(), scripts)) {
  WebKitSettings* settings = webkit_web_view_get_settings(view.get());
  webkit_settings_set_auto_load_images(settings, TRUE);
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_enable_media(settings, TRUE);
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
  // Let scripts ask for windows: a request blocked silently could not be
  // reported, and every request is refused in "create" anyway.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
  webkit_web_view_set_is_muted(view.get(), TRUE);
  // Pages' icons are only fetched once the context has an icon store; the
  // first view turns it on, before anything is loaded.
  WebKitWebContext* context = webkit_web_view_get_context(view.get());
  if (!webkit_web_context_get_favicon_database_directory(context)) {
    webkit_web_context_set_favicon_database_directory(context, nullptr);
  }
  widget = Glib::wrap(gtkView());
  gtk_widget_show(gtkView());
}

void BrowserEngine::Impl::Connect() {
  WebKitWebView* v = view.get();
  connections.push_back(vistrel::Connect<LoadChanged, &Impl::LoadChangedHandler>(v, this));
  connections.push_back(vistrel::Connect<LoadFailed, &Impl::LoadFailedHandler>(v, this));
  connections.push_back(vistrel::Connect<MouseTargetChanged, &Impl::MouseTargetHandler>(v, this));
  connections.push_back(vistrel::Connect<WebProcessTerminated, &Impl::TerminatedHandler>(v, this));
  connections.push_back(vistrel::Connect<TitleNotify, &Impl::TitleHandler>(v, this));
  connections.push_back(vistrel::Connect<FaviconNotify, &Impl::FaviconHandler>(v, this));
  connections.push_back(vistrel::Connect<ProgressNotify, &Impl::ProgressHandler>(v, this));
  connections.push_back(vistrel::Connect<HistoryChanged, &Impl::HistoryHandler>(
      webkit_web_view_get_back_forward_list(v), this));
  connections.push_back(
      vistrel::Connect<ResourceLoadStarted, &Impl::ResourceLoadStartedHandler>(v, this));
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(v);
  connections.push_back(vistrel::Connect<FrameMessage, &Impl::FrameMessageHandler>(content, this));
  webkit_user_content_manager_register_script_message_handler_in_world(
      content, PageScripts::kFrameChannel, PageScripts::kWorld);
  frameScript.reset(webkit_user_script_new_for_world(
      scripts.frameScript().c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, PageScripts::kWorld, nullptr, nullptr));
  webkit_user_content_manager_add_script(content, frameScript.get());
  policy = std::make_shared<PagePolicy>(v);
  policy->beforeNavigate.connect(owner.beforeNavigate.make_slot());
  policy->letGo.connect(sigc::mem_fun(*this, &Impl::LetGo));
  policy->released.connect(sigc::mem_fun(*this, &Impl::AfterNavigationsReleased));
  policy->pageRefused.connect(sigc::track_obj([this] { pageRefused = true; }, *this));
  policy->downloadRefused.connect(owner.downloadRefused.make_slot());
  policy->newWindowRefused.connect(owner.newWindowRefused.make_slot());
  policy->dialogAnswered.connect(owner.dialogAnswered.make_slot());
  host = std::make_unique<OffscreenHost>(*widget, *caller);
  watchdog = std::make_unique<Watchdog>(
      [caller = caller.get()](unsigned timeoutMs, Completion<void> answered) {
        caller->Call<void>(
            PageFunction::Ping, {}, [](JSCValue*) {}, std::move(answered), timeoutMs);
      },
      [view = v] { webkit_web_view_terminate_web_process(view); });
}

BrowserEngine::Impl::~Impl() {
  // Held navigations are refused: the view is going, and a decision merely
  // dropped would let its navigation go on.
  policy->DropHeld();
  caller.reset();
  if (overlayScrollingBefore) {
    g_object_set(gtk_settings_get_default(), "gtk-overlay-scrolling", *overlayScrollingBefore,
                 nullptr);
  }
  errorPageWait.disconnect();
  watchdog.reset();
  settleTimer.disconnect();
  loadTimer.disconnect();
  trackedResources.clear();
  connections.clear();
  policy.reset();
  host.reset();
  // The engine owns the view: a view left in the host without its handlers
  // would open windows and start downloads.
  gtk_widget_destroy(gtkView());
}

void BrowserEngine::Impl::NoteLoadRequested() {
  // WebKit reports load-started only once the web process has begun, which
  // is later; until then a poll of ReadyState must not see the old page as
  // complete. A request that starts nothing (an address WebKit rejects at
  // once) leaves the state alone.
  if (webkit_web_view_is_loading(view.get())) {
    readyState = ReadyState::Loading;
    RestartLoadTimer();
  }
}

void BrowserEngine::Impl::UpdateCommandState() {
  const bool back = webkit_web_view_can_go_back(view.get());
  const bool forward = webkit_web_view_can_go_forward(view.get());
  const bool backChanged = back != canGoBack;
  const bool forwardChanged = forward != canGoForward;
  canGoBack = back;
  canGoForward = forward;
  auto keep = shared_from_this();
  if (forwardChanged) owner.commandStateChange.emit(NavigationCommand::Forward, forward);
  if (backChanged) owner.commandStateChange.emit(NavigationCommand::Back, back);
}

void BrowserEngine::Impl::LoadChangedHandler(WebKitLoadEvent event) {
  auto keep = shared_from_this();
  // While the wait runs, the next start is that of the error page.
  const bool errorPageStarts = event == WEBKIT_LOAD_STARTED && errorPageWait.connected();
  if (event != WEBKIT_LOAD_FINISHED) errorPageWait.disconnect();
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      frames.MainLoadStarted();
      readyState = ReadyState::Loading;
      pageRefused = false;
      RestartLoadTimer();
      if (!errorPageStarts) owner.loadStarted.emit(Text(webkit_web_view_get_uri(view.get())));
      break;
    case WEBKIT_LOAD_REDIRECTED:
      readyState = ReadyState::Loading;
      break;
    case WEBKIT_LOAD_COMMITTED:
      readyState = ReadyState::Interactive;
      // The old document and its frames are gone.
      ++documentSerial;
      ForgetFrames();
      UpdateCommandState();
      owner.navigateComplete.emit(Text(webkit_web_view_get_uri(view.get())));
      break;
    case WEBKIT_LOAD_FINISHED:
      if (std::exchange(errorPageFollows, false)) {
        // The failed load ends here; WebKit's error page starts a moment
        // later and brings its own start, commit and finish. Completion
        // means the error page is there, so the state must not touch 4 in
        // between. Should the error page never come, complete anyway.
        readyState = ReadyState::Loading;
        errorPageWait = Glib::signal_timeout().connect(sigc::track_obj(
                                                           [this] {
                                                             Complete();
                                                             return false;
                                                           },
                                                           owner),
                                                       kErrorPageWaitMs);
        break;
      }
      Complete();
      break;
  }
  SyncLoadState();
}

void BrowserEngine::Impl::Complete() {
  readyState = ReadyState::Complete;
  SyncLoadState();
  UpdateCommandState();
  owner.progressChange.emit(-1, 100);
}

ReadyState BrowserEngine::Impl::EffectiveState() const {
  if (readyState == ReadyState::Complete && frames.busy()) return ReadyState::Interactive;
  return readyState;
}

void BrowserEngine::Impl::LetGo(const std::string& uri) {
  frames.NavigationLetGo(uri, NowMs());
  SyncLoadState();
}

void BrowserEngine::Impl::ResourceLoadStartedHandler(WebKitWebResource* resource,
                                                     WebKitURIRequest* request) {
  const std::uint64_t id = nextResourceId++;
  if (!frames.ResourceStarted(id, Text(webkit_uri_request_get_uri(request)))) return;
  auto tracked = std::make_unique<TrackedResource>(TrackedResource{*this, id, {}, {}});
  tracked->finished =
      vistrel::Connect<ResourceFinished, &TrackedResource::Finished>(resource, tracked.get());
  tracked->failed =
      vistrel::Connect<ResourceFailed, &TrackedResource::Failed>(resource, tracked.get());
  trackedResources.emplace(id, std::move(tracked));
  SyncLoadState();
}

void BrowserEngine::Impl::ResourceEnded(std::uint64_t id) {
  frames.ResourceEnded(id);
  trackedResources.erase(id);
  SyncLoadState();
}

void BrowserEngine::Impl::FrameMessageHandler(WebKitJavascriptResult* message) {
  JSCValue* value = webkit_javascript_result_get_js_value(message);
  if (!value || !jsc_value_is_array(value)) return;
  std::string parts[2];
  for (int i = 0; i < 2; ++i) {
    GObjectPtr<JSCValue> item(jsc_value_object_get_property_at_index(value, i));
    if (!item || !jsc_value_is_string(item.get())) return;
    char* text = jsc_value_to_string(item.get());
    parts[i] = text;
    g_free(text);
  }
  if (parts[0] == "start") {
    frames.DocumentStarted(parts[1]);
  } else if (parts[0] == "end") {
    frames.DocumentEnded(parts[1]);
  }
  SyncLoadState();
}

void BrowserEngine::Impl::ForgetFrames() {
  frames.Clear();
  trackedResources.clear();
}

void BrowserEngine::Impl::SyncLoadState() {
  settleTimer.disconnect();
  const std::int64_t now = NowMs();
  if (const std::optional<std::int64_t> next = frames.Settle(now)) {
    settleTimer = Glib::signal_timeout().connect(sigc::track_obj(
                                                     [this] {
                                                       SyncLoadState();
                                                       return false;
                                                     },
                                                     owner),
                                                 static_cast<unsigned>(*next - now));
  }
  const ReadyState state = EffectiveState();
  if (state == ReadyState::Loading || state == ReadyState::Interactive) {
    if (!loadTimer.connected()) StartLoadTimer();
  } else {
    loadTimer.disconnect();
    timeoutDue = false;
  }
}

void BrowserEngine::Impl::RestartLoadTimer() {
  loadTimer.disconnect();
  timeoutDue = false;
  StartLoadTimer();
}

void BrowserEngine::Impl::StartLoadTimer() {
  if (!loadTimeoutSource) return;
  // A source that fails has its error reported; the load still gets a limit.
  int seconds = kFallbackLoadTimeoutSeconds;
  Guard([&] { seconds = loadTimeoutSource(); });
  if (seconds <= 0 || seconds > kLongestLoadTimeoutSeconds) return;
  loadTimeoutSeconds = seconds;
  loadTimer = Glib::signal_timeout().connect(sigc::track_obj(
                                                 [this] {
                                                   LoadTimedOut();
                                                   return false;
                                                 },
                                                 owner),
                                             static_cast<unsigned>(seconds) * 1000u);
}

void BrowserEngine::Impl::LoadTimedOut() {
  loadTimer.disconnect();
  // A capture in flight must not see its page stopped; the page is stopped
  // once it has finished.
  if (policy->holding()) {
    timeoutDue = true;
    return;
  }
  timeoutDue = false;
  auto keep = shared_from_this();
  // Until a new page is committed the view's address is the old page's; the
  // main resource names the page being loaded.
  std::string uri;
  if (readyState != ReadyState::Complete) {
    if (WebKitWebResource* main = webkit_web_view_get_main_resource(view.get())) {
      uri = Text(webkit_web_resource_get_uri(main));
    }
  }
  if (uri.empty()) uri = Text(webkit_web_view_get_uri(view.get()));
  Log("Load timeout: " + uri + " still loading after " + std::to_string(loadTimeoutSeconds) +
          " s, stopped",
      1);
  errorPageFollows = false;
  errorPageWait.disconnect();
  webkit_web_view_stop_loading(view.get());
  ForgetFrames();
  Complete();
  owner.loadTimedOut.emit(uri);
}

void BrowserEngine::Impl::AfterNavigationsReleased() {
  if (!timeoutDue) return;
  const ReadyState state = EffectiveState();
  if (state == ReadyState::Loading || state == ReadyState::Interactive) {
    LoadTimedOut();
  } else {
    timeoutDue = false;
  }
}

gboolean BrowserEngine::Impl::LoadFailedHandler(WebKitLoadEvent, const char* uri, GError* error) {
  // A stopped load, one replaced by another, and a response we refused
  // (a download) are no navigation errors: WebKit shows no error page for
  // them and the page shown stays.
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) return FALSE;
  if (g_error_matches(error, WEBKIT_POLICY_ERROR,
                      WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
    // A load replaced by another one ends so too; only a page whose own
    // response we refused (a download) is no page. The one before stays.
    if (std::exchange(pageRefused, false)) {
      owner.navigateError.emit(Text(uri), "keine Seite, sondern ein Download");
    }
    return FALSE;
  }
  errorPageFollows = true;
  owner.navigateError.emit(Text(uri), Text(error ? error->message : nullptr));
  return FALSE;  // WebKit's own error page follows
}

void BrowserEngine::Impl::MouseTargetHandler(WebKitHitTestResult* hit, guint) {
  std::string text;
  if (webkit_hit_test_result_context_is_link(hit)) {
    text = Text(webkit_hit_test_result_get_link_uri(hit));
  }
  if (text == statusText) return;
  statusText = text;
  owner.statusTextChange.emit(text);
}

void BrowserEngine::Impl::TerminatedHandler(WebKitWebProcessTerminationReason reason) {
  const char* why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "memory limit"
                    : reason == WEBKIT_WEB_PROCESS_CRASHED             ? "crashed"
                                                                       : "ended";
  Log(std::string("Browser: the page's process ended (") + why + ")", 2);
  // No load event follows, and nothing more will come of this page; a host
  // waiting for completion would wait forever.
  const std::string uri = Text(webkit_web_view_get_uri(view.get()));
  errorPageWait.disconnect();
  watchdog->ProcessEnded();
  ++documentSerial;
  ForgetFrames();
  readyState = ReadyState::Complete;
  SyncLoadState();
  owner.navigateError.emit(uri, std::string("the page's process ended (") + why + ")");
  owner.processEnded.emit(uri);
}

void BrowserEngine::Impl::TitleHandler(GParamSpec*) {
  owner.titleChange.emit(Text(webkit_web_view_get_title(view.get())));
}

void BrowserEngine::Impl::FaviconHandler(GParamSpec*) {
  Glib::RefPtr<Gdk::Pixbuf> icon;
  cairo_surface_t* surface = webkit_web_view_get_favicon(view.get());
  if (surface && cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE) {
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    if (width > 0 && height > 0) {
      icon = Glib::wrap(gdk_pixbuf_get_from_surface(surface, 0, 0, width, height));
    }
  }
  owner.faviconChange.emit(icon);
}

void BrowserEngine::Impl::ProgressHandler(GParamSpec*) {
  // The progress of a finished load has been reported as over already; a
  // late "1.0" must not light the progress display again.
  if (readyState == ReadyState::Complete || readyState == ReadyState::Uninitialized) return;
  const double progress = webkit_web_view_get_estimated_load_progress(view.get());
  const int percent = std::clamp(static_cast<int>(std::lround(progress * 100)), 1, 100);
  owner.progressChange.emit(percent, 100);
}

void BrowserEngine::Impl::HistoryHandler(WebKitBackForwardListItem*, gpointer) {
  UpdateCommandState();
}

BrowserEngine::BrowserEngine(PageLimits limits) : impl_(std::make_shared<Impl>(*this, limits)) {
  impl_->Connect();
}

BrowserEngine::~BrowserEngine() = default;

Gtk::Widget& BrowserEngine::widget() { return *impl_->widget; }

// The user's navigations wait while navigations are held, as the page's own do.
void BrowserEngine::Navigate(const std::string& url) {
  Impl* d = impl_.get();
  d->policy->Pass([d, url] {
    webkit_web_view_load_uri(d->view.get(), url.c_str());
    d->NoteLoadRequested();
  });
}

void BrowserEngine::GoBack() {
  Impl* d = impl_.get();
  d->policy->Pass([d] {
    webkit_web_view_go_back(d->view.get());
    d->NoteLoadRequested();
  });
}

void BrowserEngine::GoForward() {
  Impl* d = impl_.get();
  d->policy->Pass([d] {
    webkit_web_view_go_forward(d->view.get());
    d->NoteLoadRequested();
  });
}

void BrowserEngine::GoHome() { Navigate(kHomeUrl); }

void BrowserEngine::Refresh() {
  Impl* d = impl_.get();
  d->policy->Pass([d] {
    webkit_web_view_reload(d->view.get());
    d->NoteLoadRequested();
  });
}

void BrowserEngine::Stop() {
  // Stop drops whatever navigation still waits, as a browser's stop does.
  impl_->policy->DropHeld();
  webkit_web_view_stop_loading(impl_->view.get());
}

ReadyState BrowserEngine::readyState() const { return impl_->EffectiveState(); }

void BrowserEngine::setLoadTimeoutSource(std::function<int()> seconds) {
  impl_->loadTimeoutSource = std::move(seconds);
}

NavigationGate::Hold BrowserEngine::HoldNavigations() { return impl_->policy->HoldNavigations(); }

unsigned BrowserEngine::DocumentSerial() const { return impl_->documentSerial; }

std::string BrowserEngine::LocationURL() const {
  return Text(webkit_web_view_get_uri(impl_->view.get()));
}

std::string BrowserEngine::LocationName() const {
  return Text(webkit_web_view_get_title(impl_->view.get()));
}

bool BrowserEngine::CanGoBack() const { return webkit_web_view_can_go_back(impl_->view.get()); }

bool BrowserEngine::CanGoForward() const {
  return webkit_web_view_can_go_forward(impl_->view.get());
}

bool BrowserEngine::IsLoading() const { return webkit_web_view_is_loading(impl_->view.get()); }

void BrowserEngine::MoveOffscreen(int width, int height, Completion<void> done) {
  impl_->host->MoveOffscreen(width, height, std::move(done));
}

void BrowserEngine::MoveBack(Completion<void> done) { impl_->host->MoveBack(std::move(done)); }

bool BrowserEngine::IsOffscreen() const { return impl_->host->IsOffscreen(); }

ViewSize BrowserEngine::Size() const { return impl_->host->Size(); }

void BrowserEngine::MeasureScroll(Completion<ViewSize> done) {
  impl_->caller->Call<ViewSize>(
      PageFunction::ScrollSize, {},
      [](JSCValue* value) {
        const std::vector<int> size = ReadNumbers(value, 2, "The page gave no size");
        return ViewSize{size[0], size[1]};
      },
      std::move(done));
}

void BrowserEngine::ReadOverflow(Completion<OverflowStyles> done) {
  impl_->caller->Call<OverflowStyles>(
      PageFunction::ReadOverflow, {},
      [](JSCValue* value) {
        const std::vector<std::string> texts = ReadTexts(value, 4, "The page gave no styles");
        OverflowStyles styles;
        std::copy(texts.begin(), texts.end(), styles.begin());
        return styles;
      },
      std::move(done));
}

void BrowserEngine::WriteOverflow(const OverflowStyles& styles, Completion<void> done) {
  ScriptArguments arguments;
  const char* names[] = {"htmlX", "htmlY", "bodyX", "bodyY"};
  for (int i = 0; i < 4; ++i) arguments.Add(names[i], styles[i]);
  impl_->caller->Call<void>(
      PageFunction::WriteOverflow, arguments, [](JSCValue*) {}, std::move(done));
}

void BrowserEngine::ScrollPass(int maxHeight, unsigned waitMs, Completion<void> done) {
  impl_->caller->Call<void>(
      PageFunction::ScrollPass,
      ScriptArguments().Add("maxHeight", maxHeight).Add("waitMs", static_cast<int>(waitMs)),
      [](JSCValue*) {}, std::move(done));
}

void BrowserEngine::ScrollForStrip(int top, bool hideFloating, Completion<int> done) {
  impl_->caller->Call<int>(
      PageFunction::ScrollForStrip,
      ScriptArguments().Add("top", top).Add("hideFloating", hideFloating ? 1 : 0),
      [](JSCValue* value) {
        if (!jsc_value_is_number(value)) throw Error("The page gave no scroll position");
        return jsc_value_to_int32(value);
      },
      std::move(done));
}

void BrowserEngine::RestoreFloating(Completion<void> done) {
  impl_->caller->Call<void>(
      PageFunction::RestoreFloating, {}, [](JSCValue*) {}, std::move(done));
}

void BrowserEngine::SetClassicScrollbars(bool classic) {
  Impl& d = *impl_;
  // The page's process follows the toolkit's setting as it changes.
  GtkSettings* settings = gtk_settings_get_default();
  if (classic) {
    if (!d.overlayScrollingBefore) {
      gboolean overlay = TRUE;
      g_object_get(settings, "gtk-overlay-scrolling", &overlay, nullptr);
      d.overlayScrollingBefore = overlay;
    }
    g_object_set(settings, "gtk-overlay-scrolling", FALSE, nullptr);
  } else if (d.overlayScrollingBefore) {
    g_object_set(settings, "gtk-overlay-scrolling", *d.overlayScrollingBefore, nullptr);
    d.overlayScrollingBefore.reset();
  }
}

void BrowserEngine::Draw(Completion<Bitmap> done) {
  Impl& d = *impl_;
  ViewSize size;
  try {
    size = Size();
    CheckCaptureSize(size.width, size.height);
  } catch (...) {
    d.caller->Post(std::move(done), Result<Bitmap>::Fail(std::current_exception()));
    return;
  }
  auto finish = [](WebKitWebView* v, GAsyncResult* result) {
    GError* error = nullptr;
    SurfacePtr surface(webkit_web_view_get_snapshot_finish(v, result, &error));
    if (!surface) ThrowGError(error, "The browser view could not be drawn");
    return SurfaceToBitmap(surface.get());
  };
  // The snapshot leaves out the room of classic scrollbars; they are drawn
  // in for the page's scroll position.
  std::weak_ptr<Impl> weak = impl_;
  auto withScrollbars = [weak, size, done = std::move(done)](Result<Bitmap> drawn) {
    std::shared_ptr<Impl> self = weak.lock();
    if (!self || !drawn.ok() ||
        (drawn.value().width() >= size.width && drawn.value().height() >= size.height)) {
      return done(std::move(drawn));
    }
    auto content = std::make_shared<Bitmap>(std::move(drawn).value());
    self->caller->Call<PageScroll>(
        PageFunction::PageScroll, {},
        [](JSCValue* value) {
          const std::vector<int> n = ReadNumbers(value, 4, "The page gave no size");
          return PageScroll{n[0], n[1], n[2], n[3]};
        },
        [content, size, done](Result<PageScroll> scroll) {
          if (!scroll.ok()) return done(Result<Bitmap>::Fail(scroll.error()));
          done(Result<Bitmap>::Ok(
              WithScrollbars(*content, size.width, size.height, scroll.value())));
        });
  };
  WebKitWebView* view = d.view.get();
  d.caller->Start<Bitmap>(
      [view](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
        webkit_web_view_get_snapshot(view, WEBKIT_SNAPSHOT_REGION_VISIBLE,
                                     WEBKIT_SNAPSHOT_OPTIONS_NONE, cancellable, callback, data);
      },
      std::move(finish), std::move(withScrollbars));
}

}  // namespace vistrel

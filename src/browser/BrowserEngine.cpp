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
#include "browser/PageFonts.h"
#include "browser/ScrollbarPainter.h"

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
struct CreateView {
  using Instance = WebKitWebView;
  using Handler = GtkWidget*(WebKitNavigationAction*);
  static constexpr const char* name = "create";
};
struct ScriptDialog {
  using Instance = WebKitWebView;
  using Handler = gboolean(WebKitScriptDialog*);
  static constexpr const char* name = "script-dialog";
};
struct DecidePolicy {
  using Instance = WebKitWebView;
  using Handler = gboolean(WebKitPolicyDecision*, WebKitPolicyDecisionType);
  static constexpr const char* name = "decide-policy";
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
struct DownloadStarted {
  using Instance = WebKitWebContext;
  using Handler = void(WebKitDownload*);
  static constexpr const char* name = "download-started";
};
struct PrintRequested {
  using Instance = WebKitWebView;
  using Handler = gboolean(WebKitPrintOperation*);
  static constexpr const char* name = "print";
};
struct AuthenticationRequested {
  using Instance = WebKitWebView;
  using Handler = gboolean(WebKitAuthenticationRequest*);
  static constexpr const char* name = "authenticate";
};
struct SizeAllocated {
  using Instance = GtkWidget;
  using Handler = void(GdkRectangle*);
  static constexpr const char* name = "size-allocate";
};
struct KeyPressed {
  using Instance = GtkWidget;
  using Handler = gboolean(GdkEventKey*);
  static constexpr const char* name = "key-press-event";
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
  static constexpr const char* name = "script-message-received::vistrelFrame";
};

// Our scripts run in a world of their own: they see the page's document but
// none of its script globals, so a page that redefines window.innerWidth or
// the style prototype cannot mislead a capture.
constexpr const char* kScriptWorld = "vistrel";

// Frame documents report their start and their end (the load event, or
// going away before it) through this channel, which only our world sees.
constexpr const char* kFrameChannel = "vistrelFrame";
constexpr const char* kFrameScript = R"js(
if (window !== window.top) {
  const id = Math.random().toString(36).slice(2) + '.' + Date.now().toString(36);
  const post = (event) => {
    try { window.webkit.messageHandlers.vistrelFrame.postMessage([event, id]); } catch (e) {}
  };
  let ended = false;
  const end = () => { if (!ended) { ended = true; post('end'); } };
  post('start');
  addEventListener('load', end);
  addEventListener('pagehide', end);
}
)js";

constexpr const char* kViewportScript = "return [window.innerWidth, window.innerHeight];";

constexpr const char* kScrollScript = R"js(
const body = document.body;
if (!body) throw new Error('The document has no body');
return [body.scrollWidth, body.scrollHeight];
)js";

constexpr const char* kPageScrollScript = R"js(
const root = document.scrollingElement || document.documentElement;
return [Math.round(window.scrollX), Math.round(window.scrollY),
        root ? root.scrollWidth : 0, root ? root.scrollHeight : 0];
)js";

constexpr const char* kReadOverflowScript = R"js(
const html = document.getElementsByTagName('html').item(0);
if (!html) throw new Error('The document has no html element');
const body = document.body;
if (!body) throw new Error('The document has no body');
return [html.style.overflowX, html.style.overflowY, body.style.overflowX, body.style.overflowY];
)js";

constexpr const char* kWriteOverflowScript = R"js(
const html = document.getElementsByTagName('html').item(0);
if (!html) throw new Error('The document has no html element');
const body = document.body;
if (!body) throw new Error('The document has no body');
html.style.overflowX = htmlX;
html.style.overflowY = htmlY;
body.style.overflowX = bodyX;
body.style.overflowY = bodyY;
return true;
)js";

// Waits until the page has rendered twice at its scroll position, so that
// its scroll handlers and intersection observers have run; a page that does
// not render (no frames come) is given a tenth of a second instead.
constexpr const char* kRenderedScript = R"js(
const rendered = () => new Promise((resolve) => {
  let over = false;
  const end = () => { if (!over) { over = true; resolve(); } };
  requestAnimationFrame(() => requestAnimationFrame(end));
  setTimeout(end, 100);
});
const jump = (y) => window.scrollTo({left: 0, top: y, behavior: 'instant'});
)js";

// One of the scripts below with the helpers above in front of it.
std::string WithRendered(const char* body) { return std::string(kRenderedScript) + body; }

// A page may load what comes into sight only once it has; so the pass shows
// it every part of the page once. An image that has begun to load is waited
// for; one that is not displayed at all never will be.
constexpr const char* kScrollPassScript = R"js(
const root = document.scrollingElement || document.documentElement;
if (!root) return true;
const step = Math.max(1, window.innerHeight);
const bottom = Math.min(root.scrollHeight, maxHeight);
for (let y = step; y < bottom; y += step) {
  jump(y);
  await rendered();
}
jump(0);
await rendered();
const deadline = Date.now() + waitMs;
const loading = () => Array.from(document.images).some(
    (image) => !image.complete && image.getClientRects().length > 0);
while (loading() && Date.now() < deadline) {
  await new Promise((resolve) => setTimeout(resolve, 25));
}
await rendered();
return true;
)js";

// Fixed elements are drawn in the first strip, where they stand at the top
// of the page; below it they would repeat in every strip. Sticky elements
// sit in the flow where they stand unless the page is scrolled past them, so
// as static ones they stay at that place. The page's own inline values are
// kept in our world and given back afterwards.
constexpr const char* kStripScript = R"js(
jump(top);
await rendered();
if (hideFloating) {
  const saved = window.vistrelFloating || (window.vistrelFloating = new Map());
  for (const element of document.querySelectorAll('body *')) {
    if (saved.has(element)) continue;
    const position = getComputedStyle(element).position;
    let name = '', value = '';
    if (position === 'fixed') { name = 'opacity'; value = '0'; }
    else if (position === 'sticky') { name = 'position'; value = 'static'; }
    else continue;
    saved.set(element, [name, element.style.getPropertyValue(name),
                        element.style.getPropertyPriority(name)]);
    element.style.setProperty(name, value, 'important');
  }
}
return Math.round(window.scrollY);
)js";

constexpr const char* kRestoreFloatingScript = R"js(
const saved = window.vistrelFloating;
window.vistrelFloating = null;
if (saved) {
  for (const [element, [name, value, priority]] of saved) {
    if (value === '') element.style.removeProperty(name);
    else element.style.setProperty(name, value, priority);
  }
}
jump(0);
return true;
)js";

// How long the view may take to reach a new size, and how often we look.
constexpr gint64 kSizeTimeoutUs = 15 * G_USEC_PER_SEC;
constexpr unsigned kSizePollMs = 10;
// How long a failed load may wait for WebKit's error page to start.
constexpr unsigned kErrorPageWaitMs = 3000;
// The longest load timeout a timer is armed for (a day); more is no limit.
constexpr int kLongestLoadTimeoutSeconds = 24 * 60 * 60;
// The load timeout when its source fails: the setting's default.
constexpr int kFallbackLoadTimeoutSeconds = 30;
// How long a page's process may leave a question unanswered before it is
// ended, and how often it is asked.
constexpr gint64 kHangGraceUs = 10 * G_USEC_PER_SEC;
constexpr unsigned kWatchIntervalMs = 1000;

std::string Text(const char* text) { return text ? text : ""; }

std::string SizeText(ViewSize size) {
  return std::to_string(size.width) + "x" + std::to_string(size.height);
}

[[noreturn]] void ThrowGError(GError* error, const std::string& what) {
  GErrorPtr owned(error);
  throw Error(what + ": " + (owned ? owned->message : "unknown error"));
}

std::vector<int> IntArray(JSCValue* value, int count) {
  std::vector<int> numbers;
  for (int i = 0; i < count; ++i) {
    GObjectPtr<JSCValue> item(jsc_value_object_get_property_at_index(value, i));
    if (!item || !jsc_value_is_number(item.get())) throw Error("The page gave no size");
    numbers.push_back(jsc_value_to_int32(item.get()));
  }
  return numbers;
}

// WebKit's snapshot is a cairo image in native-endian 0xAARRGGBB words with
// premultiplied alpha; a Bitmap wants bytes B, G, R, A, straight alpha.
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
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  CheckCaptureSize(width, height);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);

  Bitmap bitmap(width, height, PixelFormat::Bgra32);
  for (int y = 0; y < height; ++y) {
    const auto* source = reinterpret_cast<const std::uint32_t*>(data + std::size_t(stride) * y);
    std::uint8_t* target = bitmap.row(y);
    for (int x = 0; x < width; ++x, target += 4) {
      const std::uint32_t pixel = source[x];
      const unsigned alpha = format == CAIRO_FORMAT_RGB24 ? 255 : pixel >> 24;
      unsigned red = (pixel >> 16) & 0xff;
      unsigned green = (pixel >> 8) & 0xff;
      unsigned blue = pixel & 0xff;
      if (alpha != 0 && alpha != 255) {
        red = (red * 255 + alpha / 2) / alpha;
        green = (green * 255 + alpha / 2) / alpha;
        blue = (blue * 255 + alpha / 2) / alpha;
      }
      target[0] = std::uint8_t(blue);
      target[1] = std::uint8_t(green);
      target[2] = std::uint8_t(red);
      target[3] = std::uint8_t(alpha);
    }
  }
  return bitmap;
}

std::int64_t NowMs() { return g_get_monotonic_time() / 1000; }

// Navigations to about: addresses fetch nothing and run no script of ours;
// WebKit may even wait for their decision with the page's process stopped.
bool IsAboutAddress(const std::string& uri) { return uri.rfind("about:", 0) == 0; }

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

struct BrowserEngine::Impl : std::enable_shared_from_this<Impl> {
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
  GtkWidget* CreateHandler(WebKitNavigationAction* action);
  gboolean ScriptDialogHandler(WebKitScriptDialog* dialog);
  gboolean DecidePolicyHandler(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
  void MouseTargetHandler(WebKitHitTestResult* hit, guint modifiers);
  void TerminatedHandler(WebKitWebProcessTerminationReason reason);
  void TitleHandler(GParamSpec*);
  void FaviconHandler(GParamSpec*);
  bool Watch();
  void ProgressHandler(GParamSpec*);
  void HistoryHandler(WebKitBackForwardListItem*, gpointer);
  void DownloadHandler(WebKitDownload* download);
  void SizeAllocatedHandler(GdkRectangle*);
  gboolean KeyPressHandler(GdkEventKey* event);
  gboolean PrintHandler(WebKitPrintOperation*);
  gboolean AuthenticationHandler(WebKitAuthenticationRequest* request);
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

  // Asynchronous calls into the page. The pending call holds the engine and
  // the view weakly, so a completion that arrives after the engine is gone
  // finds nobody and does nothing.
  template <typename T>
  struct PendingCall {
    std::weak_ptr<Impl> engine;
    GWeakPtr<WebKitWebView> view;
    std::function<T(WebKitWebView*, GAsyncResult*)> finish;
    Completion<T> done;
  };
  template <typename T>
  static void Finished(GObject*, GAsyncResult* result, gpointer data);
  template <typename T>
  PendingCall<T>* MakePending(std::function<T(WebKitWebView*, GAsyncResult*)> finish,
                              Completion<T> done);
  template <typename T>
  void CallScript(const char* body, GVariant* arguments, std::function<T(JSCValue*)> convert,
                  Completion<T> done);
  // Hands a result to a completion from the main loop, never from inside the
  // call that produced it.
  template <typename T>
  void Post(Completion<T> done, Result<T> result);

  // Waiting for the view to take a size.
  struct SizeWait {
    unsigned id = 0;
    std::optional<ViewSize> target;  // none: whatever the host allocates
    unsigned allocationsAtStart = 0;
    gint64 deadline = 0;
    bool askingPage = false;
    Completion<void> done;
  };
  void StartSizeWait(std::optional<ViewSize> target, Completion<void> done);
  bool PollSize();
  void FinishSizeWait(Result<void> result);
  void SaveHostPlace(GtkWidget* parent);
  void RestoreHostPlace(GtkContainer* parent);

  BrowserEngine& owner;
  GObjectPtr<WebKitWebContext> context;
  GObjectPtr<WebKitWebView> view;
  Gtk::Widget* widget = nullptr;  // gtkmm's wrapper of the view, owned by the view
  GObjectPtr<GCancellable> cancellable;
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
  NavigationGate gate;
  unsigned documentSerial = 0;
  // The toolkit's overlay scrolling while classic scrollbars are asked for.
  std::optional<gboolean> overlayScrollingBefore;
  std::unique_ptr<WebKitUserScript, UserScriptUnref> frameScript;
  bool errorPageFollows = false;
  bool pageRefused = false;  // the loading page's own response was refused
  sigc::connection errorPageWait;
  sigc::connection watchdog;
  gint64 pingSentAt = 0;  // 0: no question outstanding
  bool canGoBack = false;
  bool canGoForward = false;
  std::string statusText;

  std::unique_ptr<Gtk::OffscreenWindow> offscreen;
  GWeakPtr<GtkContainer> host;
  std::vector<std::pair<std::string, Glib::ValueBase>> hostPlace;
  bool wasVisible = true;
  unsigned allocations = 0;
  std::optional<SizeWait> sizeWait;
  unsigned nextWaitId = 1;
  sigc::connection sizePoll;
};

BrowserEngine::Impl::Impl(BrowserEngine& owner, const PageLimits& limits)
    : owner(owner),
      context(AdoptObject(NewContext(limits))),
      view(AdoptObject(WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context.get())))),
      cancellable(g_cancellable_new()) {
  WebKitSettings* settings = webkit_web_view_get_settings(view.get());
  UsePageFonts(settings);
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
  connections.push_back(vistrel::Connect<CreateView, &Impl::CreateHandler>(v, this));
  connections.push_back(vistrel::Connect<ScriptDialog, &Impl::ScriptDialogHandler>(v, this));
  connections.push_back(vistrel::Connect<DecidePolicy, &Impl::DecidePolicyHandler>(v, this));
  connections.push_back(vistrel::Connect<MouseTargetChanged, &Impl::MouseTargetHandler>(v, this));
  connections.push_back(vistrel::Connect<WebProcessTerminated, &Impl::TerminatedHandler>(v, this));
  connections.push_back(vistrel::Connect<TitleNotify, &Impl::TitleHandler>(v, this));
  connections.push_back(vistrel::Connect<FaviconNotify, &Impl::FaviconHandler>(v, this));
  connections.push_back(vistrel::Connect<ProgressNotify, &Impl::ProgressHandler>(v, this));
  connections.push_back(vistrel::Connect<HistoryChanged, &Impl::HistoryHandler>(
      webkit_web_view_get_back_forward_list(v), this));
  // Downloads start on the context, which all views share; the handler
  // picks out the ones of this view.
  connections.push_back(vistrel::Connect<DownloadStarted, &Impl::DownloadHandler>(
      webkit_web_view_get_context(v), this));
  connections.push_back(
      vistrel::Connect<SizeAllocated, &Impl::SizeAllocatedHandler>(gtkView(), this));
  connections.push_back(vistrel::Connect<KeyPressed, &Impl::KeyPressHandler>(gtkView(), this));
  connections.push_back(vistrel::Connect<PrintRequested, &Impl::PrintHandler>(v, this));
  connections.push_back(
      vistrel::Connect<AuthenticationRequested, &Impl::AuthenticationHandler>(v, this));
  connections.push_back(
      vistrel::Connect<ResourceLoadStarted, &Impl::ResourceLoadStartedHandler>(v, this));
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(v);
  connections.push_back(vistrel::Connect<FrameMessage, &Impl::FrameMessageHandler>(content, this));
  webkit_user_content_manager_register_script_message_handler_in_world(content, kFrameChannel,
                                                                       kScriptWorld);
  frameScript.reset(webkit_user_script_new_for_world(
      kFrameScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kScriptWorld, nullptr, nullptr));
  webkit_user_content_manager_add_script(content, frameScript.get());
  gate.setOnOpened([this] { AfterNavigationsReleased(); });
  watchdog = Glib::signal_timeout().connect(sigc::track_obj([this] { return Watch(); }, owner),
                                            kWatchIntervalMs);
}

BrowserEngine::Impl::~Impl() {
  // Held navigations are refused: the view is going, and a decision merely
  // dropped would let its navigation go on.
  gate.CancelKept();
  g_cancellable_cancel(cancellable.get());
  if (overlayScrollingBefore) {
    g_object_set(gtk_settings_get_default(), "gtk-overlay-scrolling", *overlayScrollingBefore,
                 nullptr);
  }
  sizePoll.disconnect();
  errorPageWait.disconnect();
  watchdog.disconnect();
  settleTimer.disconnect();
  loadTimer.disconnect();
  trackedResources.clear();
  sizeWait.reset();
  connections.clear();
  if (offscreen) {
    offscreen->remove();
    offscreen.reset();
  }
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
  if (IsAboutAddress(uri)) return;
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
  if (gate.closed()) {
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

GtkWidget* BrowserEngine::Impl::CreateHandler(WebKitNavigationAction* action) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  owner.newWindowRefused.emit(Text(request ? webkit_uri_request_get_uri(request) : nullptr));
  return nullptr;  // no new view: the window is refused
}

gboolean BrowserEngine::Impl::ScriptDialogHandler(WebKitScriptDialog* dialog) {
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
      break;
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      // Leaving is allowed, or a page could hold the browser and the queue
      // behind it forever.
      webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
      break;
    default:
      break;  // an alert needs no answer; an unanswered prompt gives null
  }
  owner.dialogAnswered.emit();
  return TRUE;
}

gboolean BrowserEngine::Impl::DecidePolicyHandler(WebKitPolicyDecision* decision,
                                                  WebKitPolicyDecisionType type) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      // A redirect continues a navigation that has been let go already.
      if (webkit_navigation_action_is_redirect(action)) return FALSE;
      WebKitURIRequest* request = webkit_navigation_action_get_request(action);
      const std::string uri = Text(webkit_uri_request_get_uri(request));
      auto keep = shared_from_this();
      owner.beforeNavigate.emit(uri);
      if (!gate.closed() || IsAboutAddress(uri)) {
        LetGo(uri);
        return FALSE;  // navigations are never cancelled, only held
      }
      // Held until the gate opens. The page's document stays meanwhile;
      // WebKit waits for the decision without stopping the page's scripts.
      std::shared_ptr<WebKitPolicyDecision> held(
          WEBKIT_POLICY_DECISION(g_object_ref(decision)),
          [](WebKitPolicyDecision* d) { g_object_unref(d); });
      gate.Pass(
          [this, held, uri] {
            LetGo(uri);
            webkit_policy_decision_use(held.get());
          },
          [held] { webkit_policy_decision_ignore(held.get()); });
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
      // Refused here, so "create" is not asked as well and the request is
      // reported once.
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      WebKitURIRequest* request = webkit_navigation_action_get_request(action);
      const std::string uri = Text(webkit_uri_request_get_uri(request));
      webkit_policy_decision_ignore(decision);
      owner.newWindowRefused.emit(uri);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      auto* responseDecision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      WebKitURIResponse* response = webkit_response_policy_decision_get_response(responseDecision);
      bool attachment = false;
      if (SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response)) {
        char* disposition = nullptr;
        if (soup_message_headers_get_content_disposition(headers, &disposition, nullptr)) {
          attachment = g_ascii_strcasecmp(disposition, "attachment") == 0;
          g_free(disposition);
        }
      }
      if (attachment || !webkit_response_policy_decision_is_mime_type_supported(responseDecision)) {
        // What the view cannot show would become a download; refuse it
        // before a file exists. The page shown stays.
        const std::string uri = Text(webkit_uri_response_get_uri(response));
        if (webkit_response_policy_decision_is_main_frame_main_resource(responseDecision)) {
          pageRefused = true;
        }
        webkit_policy_decision_ignore(decision);
        owner.downloadRefused.emit(uri);
      } else {
        webkit_policy_decision_use(decision);
      }
      return TRUE;
    }
    default:
      return FALSE;
  }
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
  pingSentAt = 0;
  ++documentSerial;
  ForgetFrames();
  readyState = ReadyState::Complete;
  SyncLoadState();
  owner.navigateError.emit(uri, std::string("the page's process ended (") + why + ")");
  owner.processEnded.emit(uri);
}

gboolean BrowserEngine::Impl::PrintHandler(WebKitPrintOperation*) {
  // Handled: no print dialog opens over the window.
  Log("Browser: print request refused", 3);
  return TRUE;
}

gboolean BrowserEngine::Impl::AuthenticationHandler(WebKitAuthenticationRequest* request) {
  // Nobody is there to log in. Going on without credentials shows what the
  // server answers then (its 401 page); cancelling would stop the load and
  // leave the previous page in the view, to be captured under this address.
  Log("Browser: authentication request answered without credentials", 3);
  webkit_authentication_request_authenticate(request, nullptr);
  return TRUE;
}

bool BrowserEngine::Impl::Watch() {
  // A page that keeps its process busy forever would hold every capture and
  // the queue behind it, and WebKit notices only when it has input to
  // deliver. So the page is asked a trivial question now and then; one left
  // unanswered past the grace time ends the process, which reports the page
  // as failed, and the next navigation starts a fresh process.
  const gint64 now = g_get_monotonic_time();
  if (pingSentAt != 0) {
    if (now - pingSentAt > kHangGraceUs) {
      pingSentAt = 0;
      Log("Browser: the page does not answer; its process is ended", 2);
      webkit_web_view_terminate_web_process(view.get());
    }
    return true;
  }
  pingSentAt = now;
  CallScript<void>(
      "return 0;", nullptr, [](JSCValue*) {}, [this](Result<void>) { pingSentAt = 0; });
  return true;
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

void BrowserEngine::Impl::DownloadHandler(WebKitDownload* download) {
  if (webkit_download_get_web_view(download) != view.get()) return;
  WebKitURIRequest* request = webkit_download_get_request(download);
  const std::string uri = Text(request ? webkit_uri_request_get_uri(request) : nullptr);
  // Cancelled as it starts, before a destination has been chosen, so no
  // file is ever created.
  webkit_download_cancel(download);
  owner.downloadRefused.emit(uri);
}

void BrowserEngine::Impl::SizeAllocatedHandler(GdkRectangle*) { ++allocations; }

gboolean BrowserEngine::Impl::KeyPressHandler(GdkEventKey* event) {
  // Select all, copy, find, new window and print stay with the host.
  if (!(event->state & GDK_CONTROL_MASK)) return FALSE;
  switch (gdk_keyval_to_upper(event->keyval)) {
    case GDK_KEY_A:
    case GDK_KEY_C:
    case GDK_KEY_F:
    case GDK_KEY_N:
    case GDK_KEY_P:
      return TRUE;
    default:
      return FALSE;
  }
}

template <typename T>
void BrowserEngine::Impl::Finished(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingCall<T>> call(static_cast<PendingCall<T>*>(data));
  std::shared_ptr<Impl> engine = call->engine.lock();
  GObjectPtr<WebKitWebView> view = call->view.lock();
  if (!engine || !view) return;  // nobody left to tell
  std::optional<Result<T>> outcome;
  try {
    if constexpr (std::is_void_v<T>) {
      call->finish(view.get(), result);
      outcome = Result<T>::Ok();
    } else {
      outcome = Result<T>::Ok(call->finish(view.get(), result));
    }
  } catch (...) {
    outcome = Result<T>::Fail(std::current_exception());
  }
  Guard([&] { call->done(std::move(*outcome)); });
}

template <typename T>
BrowserEngine::Impl::PendingCall<T>* BrowserEngine::Impl::MakePending(
    std::function<T(WebKitWebView*, GAsyncResult*)> finish, Completion<T> done) {
  auto* call = new PendingCall<T>;
  call->engine = weak_from_this();
  call->view.reset(view.get());
  call->finish = std::move(finish);
  call->done = std::move(done);
  return call;
}

template <typename T>
void BrowserEngine::Impl::CallScript(const char* body, GVariant* arguments,
                                     std::function<T(JSCValue*)> convert, Completion<T> done) {
  auto finish = [convert = std::move(convert)](WebKitWebView* v, GAsyncResult* result) -> T {
    GError* error = nullptr;
    GObjectPtr<JSCValue> value(
        webkit_web_view_call_async_javascript_function_finish(v, result, &error));
    if (!value) ThrowGError(error, "The page could not be asked");
    return convert(value.get());
  };
  webkit_web_view_call_async_javascript_function(
      view.get(), body, -1, arguments, kScriptWorld, nullptr, cancellable.get(), &Finished<T>,
      MakePending<T>(std::move(finish), std::move(done)));
}

template <typename T>
void BrowserEngine::Impl::Post(Completion<T> done, Result<T> result) {
  // Tracked by the engine, so the idle source goes when the engine does.
  Glib::signal_idle().connect_once(sigc::track_obj(
      [done = std::move(done), result = std::move(result)] { Guard([&] { done(result); }); },
      owner));
}

void BrowserEngine::Impl::SaveHostPlace(GtkWidget* parent) {
  // Re-adding a child appends it with default packing; the container's child
  // properties (a box's position, expand and fill, a grid's cell) put it back
  // exactly where the host had it.
  hostPlace.clear();
  guint count = 0;
  GParamSpec** properties =
      gtk_container_class_list_child_properties(G_OBJECT_GET_CLASS(parent), &count);
  for (guint i = 0; i < count; ++i) {
    GParamSpec* property = properties[i];
    if ((property->flags & G_PARAM_READWRITE) != G_PARAM_READWRITE) continue;
    if (property->flags & G_PARAM_CONSTRUCT_ONLY) continue;
    Glib::ValueBase value;
    value.init(property->value_type);
    gtk_container_child_get_property(GTK_CONTAINER(parent), gtkView(), property->name,
                                     value.gobj());
    hostPlace.emplace_back(property->name, std::move(value));
  }
  g_free(properties);
}

void BrowserEngine::Impl::RestoreHostPlace(GtkContainer* parent) {
  for (auto& [name, value] : hostPlace) {
    gtk_container_child_set_property(parent, gtkView(), name.c_str(), value.gobj());
  }
  hostPlace.clear();
}

void BrowserEngine::Impl::StartSizeWait(std::optional<ViewSize> target, Completion<void> done) {
  if (sizeWait) {
    FinishSizeWait(Result<void>::Fail(
        std::make_exception_ptr(Error("The browser view was given another size"))));
  }
  sizeWait =
      SizeWait{nextWaitId++, target,         allocations, g_get_monotonic_time() + kSizeTimeoutUs,
               false,        std::move(done)};
  sizePoll = Glib::signal_timeout().connect(sigc::track_obj([this] { return PollSize(); }, owner),
                                            kSizePollMs);
}

// A new size has to travel far before a capture can use it. GTK allocates
// it at the next frame; WebKit then sends it to the page's own process,
// which lays the page out anew and only then would measure or draw at that
// size. None of this is tied to the load events: a page reported finished
// has been laid out at the old size, and "finished" is not "laid out at this
// size", let alone "painted". So we wait until GTK has allocated the size
// and then until the page itself reports that viewport; the snapshot that
// follows is painted by the page's process at that size.
bool BrowserEngine::Impl::PollSize() {
  if (!sizeWait) return false;
  // The deadline holds while a question to the page is out, too: a page
  // that never answers must not keep the wait alive.
  if (g_get_monotonic_time() > sizeWait->deadline) {
    const std::string want = sizeWait->target ? SizeText(*sizeWait->target) : "its host's size";
    FinishSizeWait(Result<void>::Fail(std::make_exception_ptr(
        Error("The browser view did not take the size " + want + " in time"))));
    return false;
  }
  if (sizeWait->askingPage) return true;
  GtkAllocation allocation;
  gtk_widget_get_allocation(gtkView(), &allocation);
  const ViewSize allocated{allocation.width, allocation.height};
  if (sizeWait->target) {
    if (allocated != *sizeWait->target) return true;
  } else if (allocations == sizeWait->allocationsAtStart) {
    return true;
  }
  sizeWait->askingPage = true;
  const unsigned id = sizeWait->id;
  CallScript<ViewSize>(
      kViewportScript, nullptr,
      [](JSCValue* value) {
        const std::vector<int> size = IntArray(value, 2);
        return ViewSize{size[0], size[1]};
      },
      [this, id, allocated](Result<ViewSize> viewport) {
        if (!sizeWait || sizeWait->id != id) return;
        sizeWait->askingPage = false;
        if (!viewport.ok()) {
          FinishSizeWait(Result<void>::Fail(viewport.error()));
        } else if (viewport.value() == allocated) {
          FinishSizeWait(Result<void>::Ok());
        }
      });
  return true;
}

void BrowserEngine::Impl::FinishSizeWait(Result<void> result) {
  if (!sizeWait) return;
  Completion<void> done = std::move(sizeWait->done);
  sizeWait.reset();
  sizePoll.disconnect();
  auto keep = shared_from_this();
  Guard([&] { done(std::move(result)); });
}

BrowserEngine::BrowserEngine(PageLimits limits) : impl_(std::make_shared<Impl>(*this, limits)) {
  impl_->Connect();
}

BrowserEngine::~BrowserEngine() = default;

Gtk::Widget& BrowserEngine::widget() { return *impl_->widget; }

// The user's navigations wait while navigations are held, as the page's own do.
void BrowserEngine::Navigate(const std::string& url) {
  Impl* d = impl_.get();
  d->gate.Pass([d, url] {
    webkit_web_view_load_uri(d->view.get(), url.c_str());
    d->NoteLoadRequested();
  });
}

void BrowserEngine::GoBack() {
  Impl* d = impl_.get();
  d->gate.Pass([d] {
    webkit_web_view_go_back(d->view.get());
    d->NoteLoadRequested();
  });
}

void BrowserEngine::GoForward() {
  Impl* d = impl_.get();
  d->gate.Pass([d] {
    webkit_web_view_go_forward(d->view.get());
    d->NoteLoadRequested();
  });
}

void BrowserEngine::GoHome() { Navigate(kHomeUrl); }

void BrowserEngine::Refresh() {
  Impl* d = impl_.get();
  d->gate.Pass([d] {
    webkit_web_view_reload(d->view.get());
    d->NoteLoadRequested();
  });
}

void BrowserEngine::Stop() {
  // Stop drops whatever navigation still waits, as a browser's stop does.
  impl_->gate.CancelKept();
  webkit_web_view_stop_loading(impl_->view.get());
}

ReadyState BrowserEngine::readyState() const { return impl_->EffectiveState(); }

void BrowserEngine::setLoadTimeoutSource(std::function<int()> seconds) {
  impl_->loadTimeoutSource = std::move(seconds);
}

NavigationGate::Hold BrowserEngine::HoldNavigations() { return impl_->gate.Close(); }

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
  Impl& d = *impl_;
  try {
    CheckCaptureSize(width, height);
  } catch (...) {
    d.Post(std::move(done), Result<void>::Fail(std::current_exception()));
    return;
  }
  GtkWidget* view = d.gtkView();
  if (!d.offscreen) {
    d.wasVisible = gtk_widget_get_visible(view);
    if (GtkWidget* parent = gtk_widget_get_parent(view)) {
      d.host.reset(GTK_CONTAINER(parent));
      d.SaveHostPlace(parent);
      // Our own reference keeps the view alive while no container holds it.
      gtk_container_remove(GTK_CONTAINER(parent), view);
    } else {
      d.host.reset();
    }
    d.offscreen = std::make_unique<Gtk::OffscreenWindow>();
    d.offscreen->add(*d.widget);
  }
  gtk_widget_set_size_request(view, width, height);
  d.offscreen->set_default_size(width, height);
  gtk_widget_show(view);
  d.offscreen->show();
  d.StartSizeWait(ViewSize{width, height}, std::move(done));
}

void BrowserEngine::MoveBack(Completion<void> done) {
  Impl& d = *impl_;
  if (!d.offscreen) {
    d.Post(std::move(done), Result<void>::Ok());
    return;
  }
  GtkWidget* view = d.gtkView();
  const unsigned allocationsBefore = d.allocations;
  gtk_widget_set_size_request(view, -1, -1);
  d.offscreen->remove();
  d.offscreen.reset();
  GObjectPtr<GtkContainer> parent = d.host.lock();
  if (parent) {
    gtk_container_add(parent.get(), view);
    d.RestoreHostPlace(parent.get());
  }
  gtk_widget_set_visible(view, d.wasVisible);
  if (!parent || !gtk_widget_get_mapped(view)) {
    // Nobody will lay the view out now; the host does so when it shows it.
    if (d.sizeWait)
      d.FinishSizeWait(
          Result<void>::Fail(std::make_exception_ptr(Error("The browser view was moved back"))));
    d.Post(std::move(done), Result<void>::Ok());
    return;
  }
  d.StartSizeWait(std::nullopt, std::move(done));
  d.sizeWait->allocationsAtStart = allocationsBefore;
}

bool BrowserEngine::IsOffscreen() const { return impl_->offscreen != nullptr; }

ViewSize BrowserEngine::Size() const {
  GtkAllocation allocation;
  gtk_widget_get_allocation(impl_->gtkView(), &allocation);
  return ViewSize{allocation.width, allocation.height};
}

void BrowserEngine::MeasureScroll(Completion<ViewSize> done) {
  impl_->CallScript<ViewSize>(
      kScrollScript, nullptr,
      [](JSCValue* value) {
        const std::vector<int> size = IntArray(value, 2);
        return ViewSize{size[0], size[1]};
      },
      std::move(done));
}

void BrowserEngine::ReadOverflow(Completion<OverflowStyles> done) {
  impl_->CallScript<OverflowStyles>(
      kReadOverflowScript, nullptr,
      [](JSCValue* value) {
        OverflowStyles styles;
        for (int i = 0; i < 4; ++i) {
          GObjectPtr<JSCValue> item(jsc_value_object_get_property_at_index(value, i));
          if (!item || !jsc_value_is_string(item.get())) throw Error("The page gave no styles");
          char* text = jsc_value_to_string(item.get());
          styles[i] = text;
          g_free(text);
        }
        return styles;
      },
      std::move(done));
}

void BrowserEngine::WriteOverflow(const OverflowStyles& styles, Completion<void> done) {
  // Handed over as arguments, not spliced into the script text, so no value
  // needs quoting.
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  const char* names[] = {"htmlX", "htmlY", "bodyX", "bodyY"};
  for (int i = 0; i < 4; ++i) g_variant_dict_insert(&arguments, names[i], "s", styles[i].c_str());
  impl_->CallScript<void>(
      kWriteOverflowScript, g_variant_dict_end(&arguments), [](JSCValue*) {}, std::move(done));
}

void BrowserEngine::ScrollPass(int maxHeight, unsigned waitMs, Completion<void> done) {
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "maxHeight", "i", maxHeight);
  g_variant_dict_insert(&arguments, "waitMs", "i", static_cast<int>(waitMs));
  static const std::string script = WithRendered(kScrollPassScript);
  impl_->CallScript<void>(
      script.c_str(), g_variant_dict_end(&arguments), [](JSCValue*) {}, std::move(done));
}

void BrowserEngine::ScrollForStrip(int top, bool hideFloating, Completion<int> done) {
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "top", "i", top);
  g_variant_dict_insert(&arguments, "hideFloating", "i", hideFloating ? 1 : 0);
  static const std::string script = WithRendered(kStripScript);
  impl_->CallScript<int>(
      script.c_str(), g_variant_dict_end(&arguments),
      [](JSCValue* value) {
        if (!jsc_value_is_number(value)) throw Error("The page gave no scroll position");
        return jsc_value_to_int32(value);
      },
      std::move(done));
}

void BrowserEngine::RestoreFloating(Completion<void> done) {
  static const std::string script = WithRendered(kRestoreFloatingScript);
  impl_->CallScript<void>(
      script.c_str(), nullptr, [](JSCValue*) {}, std::move(done));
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
    d.Post(std::move(done), Result<Bitmap>::Fail(std::current_exception()));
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
    self->CallScript<PageScroll>(
        kPageScrollScript, nullptr,
        [](JSCValue* value) {
          const std::vector<int> n = IntArray(value, 4);
          return PageScroll{n[0], n[1], n[2], n[3]};
        },
        [content, size, done](Result<PageScroll> scroll) {
          if (!scroll.ok()) return done(Result<Bitmap>::Fail(scroll.error()));
          done(Result<Bitmap>::Ok(
              WithScrollbars(*content, size.width, size.height, scroll.value())));
        });
  };
  webkit_web_view_get_snapshot(d.view.get(), WEBKIT_SNAPSHOT_REGION_VISIBLE,
                               WEBKIT_SNAPSHOT_OPTIONS_NONE, d.cancellable.get(),
                               &Impl::Finished<Bitmap>,
                               d.MakePending<Bitmap>(std::move(finish), std::move(withScrollbars)));
}

}  // namespace vistrel

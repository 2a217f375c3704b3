#include "browser/BrowserEngine.h"

#include <gtkmm.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <utility>

#include "base/GObjectPtr.h"
#include "browser/ClassicScrollbars.h"
#include "browser/DocumentCalls.h"
#include "browser/HiddenScrollbarSheet.h"
#include "browser/LoadTracker.h"
#include "browser/NullableText.h"
#include "browser/OffscreenHost.h"
#include "browser/PageFonts.h"
#include "browser/PagePolicy.h"
#include "browser/PageScripts.h"
#include "browser/PageStatus.h"
#include "browser/ScriptCaller.h"
#include "browser/ViewDrawing.h"
#include "browser/Watchdog.h"

namespace vistrel {
namespace {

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

// The view and the pieces that answer for it, each with its own job; the
// engine wires what one tells to the next and to its own signals.
struct BrowserEngine::Impl : sigc::trackable, std::enable_shared_from_this<Impl> {
  Impl(BrowserEngine& owner, const PageLimits& limits, Compositing compositing,
       const AddressFence* fence);
  ~Impl();
  // Makes the pieces; they may tell of what happens from then on.
  void Connect();

  GtkWidget* gtkView() const { return GTK_WIDGET(view.get()); }
  // Asks the view for a load, unless navigations are held.
  void Load(std::function<void(WebKitWebView*)> start);
  void Committed(const std::string& uri);
  void Completed();
  void ProcessEnded(const std::string& uri);

  BrowserEngine& owner;
  const AddressFence* fence;
  GObjectPtr<WebKitWebContext> context;
  GObjectPtr<WebKitWebView> view;
  Gtk::Widget* widget = nullptr;  // gtkmm's wrapper of the view, owned by the view
  PageScripts scripts;
  std::unique_ptr<ScriptCaller> caller;
  std::shared_ptr<PagePolicy> policy;
  std::shared_ptr<LoadTracker> loads;
  std::unique_ptr<PageStatus> status;
  std::unique_ptr<OffscreenHost> host;
  std::unique_ptr<Watchdog> watchdog;
  std::unique_ptr<DocumentCalls> document;
  std::unique_ptr<ClassicScrollbars> scrollbars;
  std::unique_ptr<HiddenScrollbarSheet> hiddenScrollbars;
};

BrowserEngine::Impl::Impl(BrowserEngine& owner, const PageLimits& limits, Compositing compositing,
                          const AddressFence* fence)
    : owner(owner),
      fence(fence),
      context(AdoptObject(NewContext(limits))),
      view(AdoptObject(WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context.get())))),
      caller(std::make_unique<ScriptCaller>(view.get(), scripts)),
      document(std::make_unique<DocumentCalls>(*caller)),
      scrollbars(std::make_unique<ClassicScrollbars>()),
      hiddenScrollbars(std::make_unique<HiddenScrollbarSheet>(view.get())) {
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
  if (compositing == Compositing::Off) {
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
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
  policy = std::make_shared<PagePolicy>(v, fence);
  loads = std::make_shared<LoadTracker>(v, scripts,
                                        [policy = policy.get()] { return policy->holding(); });
  status = std::make_unique<PageStatus>(v);
  host = std::make_unique<OffscreenHost>(*widget, *caller);
  watchdog = std::make_unique<Watchdog>(
      [caller = caller.get()](unsigned timeoutMs, Completion<void> answered) {
        caller->Call<void>(
            PageFunction::Ping, {}, [](JSCValue*) {}, std::move(answered), timeoutMs);
      },
      [v] { webkit_web_view_terminate_web_process(v); });

  policy->beforeNavigate.connect(owner.beforeNavigate.make_slot());
  policy->letGo.connect(sigc::mem_fun(*loads, &LoadTracker::LetGo));
  policy->released.connect(sigc::mem_fun(*loads, &LoadTracker::NavigationsReleased));
  policy->pageRefused.connect(sigc::mem_fun(*loads, &LoadTracker::NotePageRefused));
  policy->addressRefused.connect(sigc::mem_fun(*loads, &LoadTracker::AddressRefused));
  policy->downloadRefused.connect(owner.downloadRefused.make_slot());
  policy->newWindowRefused.connect(owner.newWindowRefused.make_slot());
  policy->dialogAnswered.connect(owner.dialogAnswered.make_slot());

  loads->started.connect(owner.loadStarted.make_slot());
  loads->committed.connect(sigc::mem_fun(*this, &Impl::Committed));
  loads->completed.connect(sigc::mem_fun(*this, &Impl::Completed));
  loads->progressed.connect(
      sigc::track_obj([this](int percent) { owner.progressChange.emit(percent, 100); }, *this));
  loads->failed.connect(owner.navigateError.make_slot());
  loads->processEnded.connect(sigc::mem_fun(*this, &Impl::ProcessEnded));
  loads->timedOut.connect(owner.loadTimedOut.make_slot());
  loads->stateChanged.connect(owner.readyStateChange.make_slot());

  status->titleChanged.connect(owner.titleChange.make_slot());
  status->iconChanged.connect(owner.faviconChange.make_slot());
  status->linkChanged.connect(owner.statusTextChange.make_slot());
  status->forwardChanged.connect(sigc::track_obj(
      [this](bool can) { owner.commandStateChange.emit(NavigationCommand::Forward, can); }, *this));
  status->backChanged.connect(sigc::track_obj(
      [this](bool can) { owner.commandStateChange.emit(NavigationCommand::Back, can); }, *this));
}

BrowserEngine::Impl::~Impl() {
  // Held navigations are refused: the view is going, and a decision merely
  // dropped would let its navigation go on.
  policy->DropHeld();
  document.reset();
  caller.reset();
  scrollbars.reset();
  hiddenScrollbars.reset();
  watchdog.reset();
  loads.reset();
  status.reset();
  policy.reset();
  host.reset();
  // The engine owns the view: a view left in the host without its handlers
  // would open windows and start downloads.
  gtk_widget_destroy(gtkView());
}

void BrowserEngine::Impl::Load(std::function<void(WebKitWebView*)> start) {
  policy->Pass([this, start = std::move(start)] {
    start(view.get());
    loads->NoteLoadRequested();
  });
}

void BrowserEngine::Impl::Committed(const std::string& uri) {
  auto keep = shared_from_this();
  status->UpdateHistory();
  owner.navigateComplete.emit(uri);
}

void BrowserEngine::Impl::Completed() {
  auto keep = shared_from_this();
  status->UpdateHistory();
  owner.progressChange.emit(-1, 100);
}

void BrowserEngine::Impl::ProcessEnded(const std::string& uri) {
  watchdog->ProcessEnded();
  owner.processEnded.emit(uri);
}

BrowserEngine::BrowserEngine(PageLimits limits, Compositing compositing, const AddressFence* fence)
    : impl_(std::make_shared<Impl>(*this, limits, compositing, fence)) {
  impl_->Connect();
}

BrowserEngine::~BrowserEngine() = default;

Gtk::Widget& BrowserEngine::widget() { return *impl_->widget; }

// The user's navigations wait while navigations are held, as the page's own do.
void BrowserEngine::Navigate(const std::string& url) {
  impl_->Load([url](WebKitWebView* view) { webkit_web_view_load_uri(view, url.c_str()); });
}

void BrowserEngine::GoBack() { impl_->Load(webkit_web_view_go_back); }

void BrowserEngine::GoForward() { impl_->Load(webkit_web_view_go_forward); }

void BrowserEngine::GoHome() { Navigate(kHomeUrl); }

void BrowserEngine::Refresh() { impl_->Load(webkit_web_view_reload); }

void BrowserEngine::Stop() {
  // Stop drops whatever navigation still waits, as a browser's stop does.
  impl_->policy->DropHeld();
  webkit_web_view_stop_loading(impl_->view.get());
}

ReadyState BrowserEngine::readyState() const { return impl_->loads->state(); }

void BrowserEngine::setLoadTimeoutSource(std::function<int()> seconds) {
  impl_->loads->setTimeoutSource(std::move(seconds));
}

NavigationGate::Hold BrowserEngine::HoldNavigations() { return impl_->policy->HoldNavigations(); }

unsigned BrowserEngine::DocumentSerial() const { return impl_->loads->documentSerial(); }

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
  impl_->document->MeasureScroll(std::move(done));
}

void BrowserEngine::ReadOverflow(Completion<OverflowStyles> done) {
  impl_->document->ReadOverflow(std::move(done));
}

void BrowserEngine::WriteOverflow(const OverflowStyles& styles, Completion<void> done) {
  impl_->document->WriteOverflow(styles, std::move(done));
}

void BrowserEngine::Draw(Completion<Bitmap> done) {
  DrawView(impl_->view.get(), Size(), *impl_->caller, std::move(done));
}

void BrowserEngine::ScrollPass(int maxHeight, unsigned waitMs, Completion<void> done) {
  impl_->document->ScrollPass(maxHeight, waitMs, std::move(done));
}

void BrowserEngine::ScrollForStrip(int top, bool hideFloating, Completion<int> done) {
  impl_->document->ScrollForStrip(top, hideFloating, std::move(done));
}

void BrowserEngine::RestoreFloating(Completion<void> done) {
  impl_->document->RestoreFloating(std::move(done));
}

void BrowserEngine::SetClassicScrollbars(bool classic) { impl_->scrollbars->Set(classic); }

void BrowserEngine::HideScrollbarsByStyle(bool hidden) { impl_->hiddenScrollbars->Set(hidden); }

}  // namespace vistrel

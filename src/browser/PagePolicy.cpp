#include "browser/PagePolicy.h"

#include <gio/gio.h>

#include "base/ErrorGuard.h"
#include "base/Log.h"
#include "browser/NullableText.h"
#include "server/AddressFence.h"

namespace vistrel {
namespace {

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
struct KeyPressed {
  using Instance = GtkWidget;
  using Handler = gboolean(GdkEventKey*);
  static constexpr const char* name = "key-press-event";
};

// Navigations to about: addresses fetch nothing and run no script of ours;
// WebKit may even wait for their decision with the page's process stopped.
bool IsAboutAddress(const std::string& uri) { return uri.rfind("about:", 0) == 0; }

}  // namespace

PagePolicy::PagePolicy(WebKitWebView* view, const AddressFence* fence)
    : view_(view), fence_(fence), lookups_(AdoptObject(g_cancellable_new())) {
  connections_.push_back(vistrel::Connect<CreateView, &PagePolicy::Create>(view, this));
  connections_.push_back(vistrel::Connect<ScriptDialog, &PagePolicy::Dialog>(view, this));
  connections_.push_back(vistrel::Connect<DecidePolicy, &PagePolicy::Decide>(view, this));
  // Downloads start on the context, which all views share; the handler
  // picks out the ones of this view.
  connections_.push_back(vistrel::Connect<DownloadStarted, &PagePolicy::Download>(
      webkit_web_view_get_context(view), this));
  connections_.push_back(
      vistrel::Connect<KeyPressed, &PagePolicy::KeyPress>(GTK_WIDGET(view), this));
  connections_.push_back(vistrel::Connect<PrintRequested, &PagePolicy::Print>(view, this));
  connections_.push_back(
      vistrel::Connect<AuthenticationRequested, &PagePolicy::Authenticate>(view, this));
  gate_.setOnOpened([this] { released.emit(); });
}

PagePolicy::~PagePolicy() {
  g_cancellable_cancel(lookups_.get());
  gate_.CancelKept();
}

void PagePolicy::LetGo(const std::string& uri) {
  if (!IsAboutAddress(uri)) letGo.emit(uri);
}

GtkWidget* PagePolicy::Create(WebKitNavigationAction* action) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  newWindowRefused.emit(Text(request ? webkit_uri_request_get_uri(request) : nullptr));
  return nullptr;  // no new view: the window is refused
}

gboolean PagePolicy::Dialog(WebKitScriptDialog* dialog) {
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
  dialogAnswered.emit();
  return TRUE;
}

gboolean PagePolicy::Decide(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
      return DecideNavigation(decision);
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
      // Refused here, so "create" is not asked as well and the request is
      // reported once.
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      WebKitURIRequest* request = webkit_navigation_action_get_request(action);
      const std::string uri = Text(webkit_uri_request_get_uri(request));
      webkit_policy_decision_ignore(decision);
      newWindowRefused.emit(uri);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      return DecideResponse(decision);
    default:
      return FALSE;
  }
}

gboolean PagePolicy::DecideNavigation(WebKitPolicyDecision* decision) {
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const std::string uri = Text(webkit_uri_request_get_uri(request));
  const bool redirect = webkit_navigation_action_is_redirect(action);
  auto keep = shared_from_this();
  if (fence_ && fence_->Refuses(uri)) {
    // Stopped at once: a wait for such an address could only end with the
    // load timeout.
    webkit_policy_decision_ignore(decision);
    addressRefused.emit(uri);
    return TRUE;
  }
  if (const auto name = fence_ ? fence_->NameToResolve(uri) : std::nullopt) {
    Resolve(decision, uri, *name, redirect);
    return TRUE;
  }
  return GoOn(decision, uri, redirect);
}

void PagePolicy::Resolve(WebKitPolicyDecision* decision, const std::string& uri,
                         const std::string& name, bool redirect) {
  struct Lookup {
    std::weak_ptr<PagePolicy> policy;
    GObjectPtr<WebKitPolicyDecision> decision;
    std::string uri;
    bool redirect;
  };
  auto* lookup = new Lookup{
      weak_from_this(), AdoptObject(WEBKIT_POLICY_DECISION(g_object_ref(decision))), uri, redirect};
  const GObjectPtr<GResolver> resolver(AdoptObject(g_resolver_get_default()));
  g_resolver_lookup_by_name_async(
      resolver.get(), name.c_str(), lookups_.get(),
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Lookup> done(static_cast<Lookup*>(data));
        GError* error = nullptr;
        GList* found = g_resolver_lookup_by_name_finish(G_RESOLVER(source), result, &error);
        std::vector<std::string> addresses;
        for (GList* item = found; item; item = item->next) {
          char* text = g_inet_address_to_string(G_INET_ADDRESS(item->data));
          addresses.emplace_back(text);
          g_free(text);
        }
        g_resolver_free_addresses(found);
        if (error) g_error_free(error);
        const std::shared_ptr<PagePolicy> policy = done->policy.lock();
        WebKitPolicyDecision* decision = done->decision.get();
        if (!policy) {
          // The view is going: a decision merely dropped would go on.
          webkit_policy_decision_ignore(decision);
          return;
        }
        Guard([&] {
          if (policy->fence_->RefusesAddresses(addresses)) {
            webkit_policy_decision_ignore(decision);
            policy->addressRefused.emit(done->uri);
          } else if (!policy->GoOn(decision, done->uri, done->redirect)) {
            // A name that does not resolve is the engine's to fail.
            webkit_policy_decision_use(decision);
          }
        });
      },
      lookup);
}

gboolean PagePolicy::GoOn(WebKitPolicyDecision* decision, const std::string& uri, bool redirect) {
  // A redirect continues a navigation that has been let go already.
  if (redirect) return FALSE;
  beforeNavigate.emit(uri);
  if (!gate_.closed() || IsAboutAddress(uri)) {
    LetGo(uri);
    return FALSE;  // navigations are never cancelled, only held
  }
  // Held until the gate opens. The page's document stays meanwhile;
  // WebKit waits for the decision without stopping the page's scripts.
  std::shared_ptr<WebKitPolicyDecision> held(WEBKIT_POLICY_DECISION(g_object_ref(decision)),
                                             [](WebKitPolicyDecision* d) { g_object_unref(d); });
  gate_.Pass(
      [this, held, uri] {
        LetGo(uri);
        webkit_policy_decision_use(held.get());
      },
      [held] { webkit_policy_decision_ignore(held.get()); });
  return TRUE;
}

gboolean PagePolicy::DecideResponse(WebKitPolicyDecision* decision) {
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
    // What the view cannot show would become a download; refuse it before a
    // file exists. The page shown stays.
    const std::string uri = Text(webkit_uri_response_get_uri(response));
    if (webkit_response_policy_decision_is_main_frame_main_resource(responseDecision)) {
      pageRefused.emit();
    }
    webkit_policy_decision_ignore(decision);
    downloadRefused.emit(uri);
  } else {
    webkit_policy_decision_use(decision);
  }
  return TRUE;
}

void PagePolicy::Download(WebKitDownload* download) {
  if (webkit_download_get_web_view(download) != view_) return;
  WebKitURIRequest* request = webkit_download_get_request(download);
  const std::string uri = Text(request ? webkit_uri_request_get_uri(request) : nullptr);
  // Cancelled as it starts, before a destination has been chosen, so no
  // file is ever created.
  webkit_download_cancel(download);
  downloadRefused.emit(uri);
}

gboolean PagePolicy::Print(WebKitPrintOperation*) {
  // Handled: no print dialog opens over the window.
  Log("Browser: print request refused", 3);
  return TRUE;
}

gboolean PagePolicy::Authenticate(WebKitAuthenticationRequest* request) {
  // Nobody is there to log in. Going on without credentials shows what the
  // server answers then (its 401 page); cancelling would stop the load and
  // leave the previous page in the view, to be captured under this address.
  Log("Browser: authentication request answered without credentials", 3);
  webkit_authentication_request_authenticate(request, nullptr);
  return TRUE;
}

gboolean PagePolicy::KeyPress(GdkEventKey* event) {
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

}  // namespace vistrel

#pragma once

#include <gtk/gtk.h>
#include <sigc++/sigc++.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/GObjectPtr.h"
#include "base/GSignal.h"
#include "browser/NavigationGate.h"

namespace vistrel {

class AddressFence;

// The host's fixed answers to what a page asks for. Navigations go on, or
// wait while they are held; new windows and downloads are refused before
// anything opens or is written; script dialogs are answered unseen, print
// requests refused, logins answered without credentials, and the host's
// own keys never reach the page. What was refused or answered is told by a
// signal.
//
// Made with std::make_shared: a handler keeps the policy while it runs, so
// that a signal's receiver may end the engine.
class PagePolicy : public std::enable_shared_from_this<PagePolicy> {
 public:
  // The fence, when given, names the addresses no navigation or redirect may
  // reach; it must outlive the policy.
  explicit PagePolicy(WebKitWebView* view, const AddressFence* fence = nullptr);
  // Refuses the navigations still held: the view is going, and a decision
  // merely dropped would let its navigation go on.
  ~PagePolicy();
  PagePolicy(const PagePolicy&) = delete;
  PagePolicy& operator=(const PagePolicy&) = delete;

  // Navigations the page starts, and those passed here, wait while a hold
  // lives and go on in their order once the last one has ended.
  NavigationGate::Hold HoldNavigations() { return gate_.Close(); }
  bool holding() const { return gate_.closed(); }
  void Pass(std::function<void()> go) { gate_.Pass(std::move(go)); }
  // Drops what waits.
  void DropHeld() { gate_.CancelKept(); }

  // Before a navigation of the page or of a frame in it (not for redirects).
  sigc::signal<void(const std::string&)> beforeNavigate;
  // That navigation goes on now (never told for about: addresses, which
  // fetch nothing).
  sigc::signal<void(const std::string&)> letGo;
  // The last hold has ended and what waited has gone on.
  sigc::signal<void()> released;
  // The page's own response is refused as a download, told before
  // downloadRefused.
  sigc::signal<void()> pageRefused;
  // A navigation, a frame's or a redirect, to an address behind the fence
  // was stopped.
  sigc::signal<void(const std::string&)> addressRefused;
  sigc::signal<void(const std::string&)> downloadRefused;
  sigc::signal<void(const std::string&)> newWindowRefused;
  sigc::signal<void()> dialogAnswered;

 private:
  GtkWidget* Create(WebKitNavigationAction* action);
  gboolean Dialog(WebKitScriptDialog* dialog);
  gboolean Decide(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
  gboolean DecideNavigation(WebKitPolicyDecision* decision);
  // What follows once the address is known to pass the fence; FALSE lets
  // the engine go on with its default.
  gboolean GoOn(WebKitPolicyDecision* decision, const std::string& uri, bool redirect);
  // The decision waits while the address's name is resolved; a name with
  // an address inside is refused, any other goes on.
  void Resolve(WebKitPolicyDecision* decision, const std::string& uri, const std::string& name,
               bool redirect);
  gboolean DecideResponse(WebKitPolicyDecision* decision);
  void Download(WebKitDownload* download);
  gboolean Print(WebKitPrintOperation*);
  gboolean Authenticate(WebKitAuthenticationRequest* request);
  gboolean KeyPress(GdkEventKey* event);
  void LetGo(const std::string& uri);

  WebKitWebView* view_;
  const AddressFence* fence_;
  NavigationGate gate_;
  // Cancels the lookups still running when the policy goes.
  GObjectPtr<GCancellable> lookups_;
  std::vector<SignalConnection> connections_;
};

}  // namespace vistrel

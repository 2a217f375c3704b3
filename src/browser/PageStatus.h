#pragma once

#include <gdkmm/pixbuf.h>
#include <sigc++/sigc++.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "base/GSignal.h"

namespace vistrel {

// What the view tells of its page besides the page itself: its title and
// icon, the link under the pointer, and whether going back or forward is
// possible. Each is told by a signal when it changes.
class PageStatus {
 public:
  explicit PageStatus(WebKitWebView* view);
  PageStatus(const PageStatus&) = delete;
  PageStatus& operator=(const PageStatus&) = delete;

  // Looks again whether going back or forward is possible, as after a new
  // document; tells forwardChanged, then backChanged, for what has changed.
  void UpdateHistory();

  sigc::signal<void(const std::string&)> titleChanged;
  // The page's icon at its own size; empty when the page has none.
  sigc::signal<void(const Glib::RefPtr<Gdk::Pixbuf>&)> iconChanged;
  // The address of the link under the pointer, empty when there is none.
  sigc::signal<void(const std::string&)> linkChanged;
  sigc::signal<void(bool)> forwardChanged;
  sigc::signal<void(bool)> backChanged;

 private:
  void Title(GParamSpec*);
  void Icon(GParamSpec*);
  void MouseTarget(WebKitHitTestResult* hit, guint modifiers);
  void History(WebKitBackForwardListItem*, gpointer) { UpdateHistory(); }

  WebKitWebView* view_;
  std::vector<SignalConnection> connections_;
  bool canGoBack_ = false;
  bool canGoForward_ = false;
  std::string link_;
};

}  // namespace vistrel

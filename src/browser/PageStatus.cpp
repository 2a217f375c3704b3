/*
 * Passes on what WebKit reports about a page as signals of its own, after turning C values into
 * C++ ones. The title and icon are told at each notification, while the link and the two history
 * flags are compared with the last value told and dropped when equal. The history flags start as
 * false, so the first look tells only what is possible by then.
 */
#include "browser/PageStatus.h"

#include <cairo.h>
#include <gdk/gdk.h>

#include "browser/NullableText.h"

namespace vistrel {
namespace {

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
struct MouseTargetChanged {
  using Instance = WebKitWebView;
  using Handler = void(WebKitHitTestResult*, guint);
  static constexpr const char* name = "mouse-target-changed";
};
struct HistoryChanged {
  using Instance = WebKitBackForwardList;
  using Handler = void(WebKitBackForwardListItem*, gpointer);
  static constexpr const char* name = "changed";
};

}  // namespace

PageStatus::PageStatus(WebKitWebView* view) : view_(view) {
  connections_.push_back(vistrel::Connect<TitleNotify, &PageStatus::Title>(view, this));
  connections_.push_back(vistrel::Connect<FaviconNotify, &PageStatus::Icon>(view, this));
  connections_.push_back(
      vistrel::Connect<MouseTargetChanged, &PageStatus::MouseTarget>(view, this));
  // This signal comes from the view's back-forward list, not from the view.
  connections_.push_back(vistrel::Connect<HistoryChanged, &PageStatus::History>(
      webkit_web_view_get_back_forward_list(view), this));
}

void PageStatus::UpdateHistory() {
  const bool back = webkit_web_view_can_go_back(view_);
  const bool forward = webkit_web_view_can_go_forward(view_);
  const bool backChanged = back != canGoBack_;
  const bool forwardChanged = forward != canGoForward_;
  // Both flags are stored before either signal goes out, so a receiver that calls UpdateHistory
  // again finds nothing new. Going from a first page to a second turns only back from false to
  // true: backChanged(true) is told and forwardChanged is not.
  canGoBack_ = back;
  canGoForward_ = forward;
  if (forwardChanged) this->forwardChanged.emit(forward);
  if (backChanged) this->backChanged.emit(back);
}

void PageStatus::Title(GParamSpec*) { titleChanged.emit(Text(webkit_web_view_get_title(view_))); }

void PageStatus::Icon(GParamSpec*) {
  Glib::RefPtr<Gdk::Pixbuf> icon;
  cairo_surface_t* surface = webkit_web_view_get_favicon(view_);
  // Only an image surface has a width and height to ask for. Any other kind, or no surface, leaves
  // the icon empty, and that is still told so that an old icon can be cleared.
  if (surface && cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE) {
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    if (width > 0 && height > 0) {
      // The pixbuf is new and wrap takes over its reference; the surface stays the view's and is
      // not released here.
      icon = Glib::wrap(gdk_pixbuf_get_from_surface(surface, 0, 0, width, height));
    }
  }
  iconChanged.emit(icon);
}

void PageStatus::MouseTarget(WebKitHitTestResult* hit, guint) {
  std::string text;
  if (webkit_hit_test_result_context_is_link(hit)) {
    text = Text(webkit_hit_test_result_get_link_uri(hit));
  }
  // The target also changes between things that are not links. Moving from a link to an image and
  // on to plain text tells the address, then an empty text, then nothing.
  if (text == link_) return;
  link_ = text;
  linkChanged.emit(text);
}

}  // namespace vistrel

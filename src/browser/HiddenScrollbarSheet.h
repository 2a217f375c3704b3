#pragma once

#include <webkit2/webkit2.h>

#include <memory>

namespace vistrel {

// A user style sheet that hides the scrollbars of every page the view loads
// from then on, so a capture needs no calls into the page for them. The
// sheet's rules outrank the page's own, as the user's do.
class HiddenScrollbarSheet {
 public:
  explicit HiddenScrollbarSheet(WebKitWebView* view);
  ~HiddenScrollbarSheet() { Set(false); }
  HiddenScrollbarSheet(const HiddenScrollbarSheet&) = delete;
  HiddenScrollbarSheet& operator=(const HiddenScrollbarSheet&) = delete;

  // Takes effect with the next document the view loads.
  void Set(bool hidden);
  bool hidden() const { return added_; }

 private:
  struct SheetUnref {
    void operator()(WebKitUserStyleSheet* sheet) const { webkit_user_style_sheet_unref(sheet); }
  };

  WebKitUserContentManager* content_;  // the view's, which outlives this
  std::unique_ptr<WebKitUserStyleSheet, SheetUnref> sheet_;
  bool added_ = false;
};

}  // namespace vistrel

/*
 * Adds one user style sheet to the view's content manager or removes it, with added_ recording
 * which state holds.
 */
#include "browser/HiddenScrollbarSheet.h"

namespace vistrel {

namespace {

// The rules the window's capture writes as inline styles, at the user's level.
constexpr const char* kHiddenOverflow = "html, body { overflow: hidden !important; }";

}  // namespace

HiddenScrollbarSheet::HiddenScrollbarSheet(WebKitWebView* view)
    : content_(webkit_web_view_get_user_content_manager(view)) {}

void HiddenScrollbarSheet::Set(bool hidden) {
  // Repeated calls change nothing, and Set(false) before any Set(true) stops here, so the removal
  // below always has a sheet.
  if (hidden == added_) return;
  if (hidden) {
    // Made on first use and kept after removal, so later switches reuse the same object.
    if (!sheet_) {
      sheet_.reset(webkit_user_style_sheet_new(kHiddenOverflow,
                                               WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                               WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr));
    }
    webkit_user_content_manager_add_style_sheet(content_, sheet_.get());
  } else {
    webkit_user_content_manager_remove_style_sheet(content_, sheet_.get());
  }
  added_ = hidden;
}

}  // namespace vistrel

/*
 * Switches the shared GTK overlay setting off and later writes back the value saved first.
 */
#include "browser/ClassicScrollbars.h"

#include <gtk/gtk.h>

namespace vistrel {

void ClassicScrollbars::Set(bool classic) {
  GtkSettings* settings = gtk_settings_get_default();
  if (classic) {
    // Saved only once: a second Set(true) would otherwise record the FALSE written below.
    if (!overlayBefore_) {
      gboolean overlay = TRUE;
      g_object_get(settings, "gtk-overlay-scrolling", &overlay, nullptr);
      overlayBefore_ = overlay;
    }
    g_object_set(settings, "gtk-overlay-scrolling", FALSE, nullptr);
  } else if (overlayBefore_) {
    g_object_set(settings, "gtk-overlay-scrolling", *overlayBefore_, nullptr);
    overlayBefore_.reset();
  }
}

}  // namespace vistrel

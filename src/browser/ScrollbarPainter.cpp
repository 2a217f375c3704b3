/*
 * Builds a bitmap of the full view from the page content and GTK scrollbars drawn around it. The
 * bars are painted onto a cairo surface of the full size, then the result is assembled row by row:
 * content pixels come from the given bitmap and the remainder from the surface. Sizes are checked
 * before the surface is created.
 */
#include "browser/ScrollbarPainter.h"

#include <cairo.h>
#include <gtkmm.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "base/Error.h"
#include "browser/CaptureSize.h"

namespace vistrel {

namespace {

struct SurfaceDestroy {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDestroy {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};

// Draws one scrollbar of the given size for a document of `total` pixels of
// which `shown` are in view from `offset` on, into cr at (left, top).
void DrawScrollbar(cairo_t* cr, Gtk::Orientation orientation, int left, int top, int width,
                   int height, int offset, int total, int shown) {
  // Content that fills the view on one side leaves no room there, so that bar is skipped.
  if (width <= 0 || height <= 0) return;
  // The upper bound never falls below the page size: total 300 with shown 500 gives a range of 0
  // to 500.
  auto adjustment = Gtk::Adjustment::create(offset, 0, std::max(total, shown), 1, shown, shown);
  Gtk::OffscreenWindow window;
  Gtk::Scrollbar bar(adjustment, orientation);
  bar.set_size_request(width, height);
  window.add(bar);
  // Shown, a toplevel lays itself out at once.
  window.show_all();
  cairo_save(cr);
  // The size request is only a minimum, so the clip keeps a larger bar off the content. It is set
  // before the translation, in surface coordinates.
  cairo_rectangle(cr, left, top, width, height);
  cairo_clip(cr);
  cairo_translate(cr, left, top);
  gtk_widget_draw(GTK_WIDGET(bar.gobj()), cr);
  cairo_restore(cr);
}

}  // namespace

Bitmap WithScrollbars(const Bitmap& content, int width, int height, const PageScroll& scroll) {
  CheckCaptureSize(width, height);
  const int contentWidth = std::min(content.width(), width);
  const int contentHeight = std::min(content.height(), height);
  std::unique_ptr<cairo_surface_t, SurfaceDestroy> surface(
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
  // Cairo reports a failed creation through the status, not a null pointer.
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    throw Error("No room for the drawing of the scrollbars");
  }
  {
    std::unique_ptr<cairo_t, ContextDestroy> cr(cairo_create(surface.get()));
    // The corner between two scrollbars stays the toolkit's light grey.
    cairo_set_source_rgb(cr.get(), 0.94, 0.94, 0.94);
    cairo_paint(cr.get());
    DrawScrollbar(cr.get(), Gtk::ORIENTATION_VERTICAL, contentWidth, 0, width - contentWidth,
                  contentHeight, scroll.y, scroll.scrollHeight, contentHeight);
    DrawScrollbar(cr.get(), Gtk::ORIENTATION_HORIZONTAL, 0, contentHeight, contentWidth,
                  height - contentHeight, scroll.x, scroll.scrollWidth, contentWidth);
  }
  cairo_surface_flush(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  const unsigned char* data = cairo_image_surface_get_data(surface.get());
  Bitmap whole(width, height, PixelFormat::Bgra32);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* target = whole.row(y);
    if (y < contentHeight) {
      // Copies four bytes a pixel, so content must already be Bgra32.
      std::copy_n(content.row(y), static_cast<std::size_t>(contentWidth) * 4, target);
    }
    const auto* source = reinterpret_cast<const std::uint32_t*>(data + std::size_t(stride) * y);
    // With 785 x 585 content in an 800 x 600 view, row 10 takes x 785 to 799 from the surface and
    // row 590 takes 0 to 799.
    const int from = y < contentHeight ? contentWidth : 0;
    for (int x = from; x < width; ++x) {
      const std::uint32_t pixel = source[x];
      std::uint8_t* p = target + 4 * x;
      p[0] = pixel & 0xff;
      p[1] = (pixel >> 8) & 0xff;
      p[2] = (pixel >> 16) & 0xff;
      // RGB24 leaves the top byte of each pixel unused, so alpha is set here.
      p[3] = 255;
    }
  }
  return whole;
}

}  // namespace vistrel

/*
 * Draws a view in up to two asynchronous steps. The snapshot is taken first and converted to a
 * Bitmap; if it is smaller than the wanted size, the page is asked for its scroll position and the
 * scrollbars are painted into the room left. A failure at either step reaches the same completion
 * as the finished drawing.
 */
#include "browser/ViewDrawing.h"

#include <cairo.h>

#include <memory>
#include <utility>
#include <vector>

#include "base/Error.h"
#include "browser/CaptureSize.h"
#include "browser/ScrollbarPainter.h"
#include "browser/SurfaceToBitmap.h"

namespace vistrel {
namespace {

struct SurfaceDestroy {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDestroy>;

// WebKit's snapshot is a cairo image in native-endian 0xAARRGGBB words with
// premultiplied alpha.
Bitmap SnapshotToBitmap(cairo_surface_t* surface) {
  // Only an image surface has pixels in memory that can be read directly.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) {
    throw Error("The browser view gave no image");
  }
  const cairo_format_t format = cairo_image_surface_get_format(surface);
  if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) {
    throw Error("The browser view gave an image of an unknown pixel format");
  }
  // Cairo may still hold drawing back; the flush has to come before the data pointer is read.
  cairo_surface_flush(surface);
  return SurfaceToBitmap(SurfacePixels{
      cairo_image_surface_get_data(surface), cairo_image_surface_get_stride(surface),
      cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface),
      format == CAIRO_FORMAT_RGB24 ? SurfaceAlpha::Opaque : SurfaceAlpha::Premultiplied});
}

}  // namespace

void DrawView(WebKitWebView* view, ViewSize size, ScriptCaller& caller, Completion<Bitmap> done) {
  try {
    CheckCaptureSize(size.width, size.height);
  } catch (...) {
    // Posted, so that the completion does not run inside DrawView even when the size is refused at
    // once.
    caller.Post(std::move(done), Result<Bitmap>::Fail(std::current_exception()));
    return;
  }
  auto finish = [](WebKitWebView* v, GAsyncResult* result) {
    GError* error = nullptr;
    SurfacePtr surface(webkit_web_view_get_snapshot_finish(v, result, &error));
    if (!surface) ThrowGError(error, "The browser view could not be drawn");
    return SnapshotToBitmap(surface.get());
  };
  // Runs only while the caller lives, which hands it the drawing.
  auto withScrollbars = [caller = &caller, size, done = std::move(done)](Result<Bitmap> drawn) {
    // A failure, or a drawing that already covers the size, is passed on as it is. For a view of
    // 800 x 600, a drawing of 785 x 600 goes on to get its scrollbars.
    if (!drawn.ok() ||
        (drawn.value().width() >= size.width && drawn.value().height() >= size.height)) {
      return done(std::move(drawn));
    }
    // Shared, so that copies of the completion below refer to one set of pixels.
    auto content = std::make_shared<Bitmap>(std::move(drawn).value());
    caller->Call<PageScroll>(
        PageFunction::PageScroll, {},
        [](JSCValue* value) {
          // The order is that of PageScroll's fields: x, y, scrollWidth, scrollHeight.
          const std::vector<int> n = ReadNumbers(value, 4, "The page gave no size");
          return PageScroll{n[0], n[1], n[2], n[3]};
        },
        [content, size, done](Result<PageScroll> scroll) {
          if (!scroll.ok()) return done(Result<Bitmap>::Fail(scroll.error()));
          done(Result<Bitmap>::Ok(
              WithScrollbars(*content, size.width, size.height, scroll.value())));
        });
  };
  caller.Start<Bitmap>(
      [view](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
        webkit_web_view_get_snapshot(view, WEBKIT_SNAPSHOT_REGION_VISIBLE,
                                     WEBKIT_SNAPSHOT_OPTIONS_NONE, cancellable, callback, data);
      },
      std::move(finish), std::move(withScrollbars));
}

}  // namespace vistrel

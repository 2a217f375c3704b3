#include "app/BatchGallery.h"

#include <gdkmm/pixbuf.h>
#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <algorithm>
#include <utility>

#include "base/ErrorGuard.h"

namespace vistrel {

namespace {

constexpr int kTileWidth = 160;

// The thumbnail at tile size; its pixels are blue, green, red.
Glib::RefPtr<Gdk::Pixbuf> TilePicture(const Bitmap& bitmap) {
  if (bitmap.empty() || bitmap.format() != PixelFormat::Bgr24) return {};
  auto full = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, bitmap.width(), bitmap.height());
  for (int y = 0; y < bitmap.height(); ++y) {
    const std::uint8_t* from = bitmap.row(y);
    guint8* to = full->get_pixels() + static_cast<std::size_t>(y) * full->get_rowstride();
    for (int x = 0; x < bitmap.width(); ++x) {
      to[3 * x] = from[3 * x + 2];
      to[3 * x + 1] = from[3 * x + 1];
      to[3 * x + 2] = from[3 * x];
    }
  }
  const int height = std::max(1, bitmap.height() * kTileWidth / std::max(1, bitmap.width()));
  return full->scale_simple(kTileWidth, height, Gdk::INTERP_BILINEAR);
}

}  // namespace

BatchGallery::BatchGallery(std::function<void(const std::string& file)> open)
    : open_(std::move(open)) {
  scroll_.set_name("BatchGallery");
  scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll_.set_size_request(-1, 150);
  tiles_.set_selection_mode(Gtk::SELECTION_NONE);
  tiles_.set_homogeneous(true);
  tiles_.set_max_children_per_line(20);
  tiles_.set_column_spacing(6);
  tiles_.set_row_spacing(6);
  tiles_.set_activate_on_single_click(true);
  tiles_.signal_child_activated().connect([this](Gtk::FlowBoxChild* child) {
    const auto* file = static_cast<const std::string*>(child->get_data("vistrel-file"));
    if (file && !file->empty() && open_) Guard([&] { open_(*file); });
  });
  scroll_.add(tiles_);
}

void BatchGallery::Add(const BatchLine& line, const std::string& reason) {
  auto* tile = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  auto* picture = Gtk::make_managed<Gtk::Image>();
  const bool captured = line.mark == BatchMark::Captured;
  if (auto pixbuf = captured ? TilePicture(line.thumbnail.bitmap()) : Glib::RefPtr<Gdk::Pixbuf>()) {
    picture->set(pixbuf);
  } else {
    picture->set_from_icon_name(captured ? "image-x-generic" : "dialog-error",
                                Gtk::ICON_SIZE_DIALOG);
    picture->set_size_request(kTileWidth, kTileWidth * 3 / 4);
  }
  auto* address = Gtk::make_managed<Gtk::Label>(line.address);
  address->set_ellipsize(Pango::ELLIPSIZE_MIDDLE);
  address->set_max_width_chars(1);
  address->set_size_request(kTileWidth, -1);
  tile->pack_start(*picture, Gtk::PACK_SHRINK);
  tile->pack_start(*address, Gtk::PACK_SHRINK);
  if (!captured) {
    auto* why = Gtk::make_managed<Gtk::Label>(reason);
    why->set_line_wrap(true);
    why->set_max_width_chars(1);
    why->set_size_request(kTileWidth, -1);
    tile->pack_start(*why, Gtk::PACK_SHRINK);
  }
  tile->set_tooltip_text(captured ? line.file : reason);
  tiles_.insert(*tile, 0);
  Gtk::FlowBoxChild* child = tiles_.get_child_at_index(0);
  child->set_name(captured ? "CapturedTile" : "FailedTile");
  child->set_data("vistrel-file", new std::string(line.file),
                  [](void* data) { delete static_cast<std::string*>(data); });
  child->show_all();
  while (size() > kMostTiles) {
    Gtk::FlowBoxChild* oldest = tiles_.get_child_at_index(static_cast<int>(size()) - 1);
    if (!oldest) break;
    // The box made the tile's child itself; destroying it takes it out.
    gtk_widget_destroy(GTK_WIDGET(oldest->gobj()));
  }
}

Gtk::FlowBoxChild* BatchGallery::Tile(std::size_t index) {
  return tiles_.get_child_at_index(static_cast<int>(index));
}

}  // namespace vistrel

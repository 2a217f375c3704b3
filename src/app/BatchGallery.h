#pragma once

#include <gtkmm/flowbox.h>
#include <gtkmm/scrolledwindow.h>

#include <cstddef>
#include <functional>
#include <string>

#include "browser/BatchRun.h"

namespace vistrel {

// The latest captures of the batch view as tiles, newest first: the
// thumbnail with its address, or for a failed address a failed tile with
// its reason. A click on a captured tile opens its file. At most kMostTiles
// are kept, the oldest going first.
class BatchGallery {
 public:
  static constexpr std::size_t kMostTiles = 300;
  // open opens a written file on the desktop.
  explicit BatchGallery(std::function<void(const std::string& file)> open);
  BatchGallery(const BatchGallery&) = delete;
  BatchGallery& operator=(const BatchGallery&) = delete;

  Gtk::Widget& widget() { return scroll_; }
  // A line that ended, captured or failed; reason words a failure.
  void Add(const BatchLine& line, const std::string& reason);
  std::size_t size() const { return tiles_.get_children().size(); }
  // The tile at a place, newest first, for tests and screenshots.
  Gtk::FlowBoxChild* Tile(std::size_t index);

 private:
  std::function<void(const std::string&)> open_;
  Gtk::ScrolledWindow scroll_;
  Gtk::FlowBox tiles_;
};

}  // namespace vistrel

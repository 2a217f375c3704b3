#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/dialog.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/linkbutton.h>

#include <array>
#include <functional>
#include <string>

namespace vistrel {

// The About dialog: banner and product picture (drawn by the program itself),
// product name, version and four links to the maker's web sites.
class TAboutBox : public Gtk::Dialog {
 public:
  TAboutBox();
  ~TAboutBox() override;
  TAboutBox(const TAboutBox&) = delete;
  TAboutBox& operator=(const TAboutBox&) = delete;

  void ShowModal(Gtk::Window* parent);

  // Opens an address in the system's web browser; tests replace it.
  using UriOpener = std::function<void(Gtk::Window& parent, const std::string& uri)>;
  void setUriOpener(UriOpener opener) { openUri_ = std::move(opener); }

  Gtk::DrawingArea Banner;
  Gtk::EventBox WhiteArea;
  Gtk::Box Body{Gtk::ORIENTATION_HORIZONTAL, 12};
  Gtk::DrawingArea ProductImage;
  Gtk::Box Texts{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::Label ProductName{"Vistrel"};
  Gtk::Label ProductSubtitle{"instant Snapshots"};
  Gtk::Label Version{"Version: 1.0"};
  Gtk::Label MoreInfo{"Mehr Informationen unter ..."};
  std::array<Gtk::LinkButton, 4> Links;
  Gtk::Button OKButton{"OK"};

 private:
  UriOpener openUri_;
};

// The addresses of the About dialog's links, in the order shown.
extern const std::array<const char*, 4> kAboutLinks;

extern TAboutBox* AboutBox;

}  // namespace vistrel

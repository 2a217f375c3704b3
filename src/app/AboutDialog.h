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

class Localization;

// The About dialog: banner and product picture (drawn by the program itself),
// product name, version and four links to the maker's web sites.
class AboutDialog : public Gtk::Dialog {
 public:
  explicit AboutDialog(const Localization& texts);
  ~AboutDialog() override;
  AboutDialog(const AboutDialog&) = delete;
  AboutDialog& operator=(const AboutDialog&) = delete;

  void ShowModal(Gtk::Window* parent);

  // Opens an address in the system's web browser; tests replace it.
  using UriOpener = std::function<void(Gtk::Window& parent, const std::string& uri)>;
  void setUriOpener(UriOpener opener) { openUri_ = std::move(opener); }

  // The parts that tests look at.
  Gtk::DrawingArea& banner() { return banner_; }
  Gtk::DrawingArea& productImage() { return productImage_; }
  Gtk::Label& version() { return version_; }
  Gtk::Label& moreInfo() { return moreInfo_; }
  std::array<Gtk::LinkButton, 4>& links() { return links_; }
  Gtk::Button& okButton() { return okButton_; }

 private:
  Gtk::DrawingArea banner_;
  Gtk::EventBox whiteArea_;
  Gtk::Box body_{Gtk::ORIENTATION_HORIZONTAL, 12};
  Gtk::DrawingArea productImage_;
  Gtk::Box texts_{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::Label productName_{"Vistrel"};
  Gtk::Label productSubtitle_{"instant Snapshots"};
  Gtk::Label version_{"Version: 1.0"};
  Gtk::Label moreInfo_{"Mehr Informationen unter ..."};
  std::array<Gtk::LinkButton, 4> links_;
  Gtk::Button okButton_{"OK"};
  UriOpener openUri_;
};

// The addresses of the About dialog's links, in the order shown.
extern const std::array<const char*, 4> kAboutLinks;

}  // namespace vistrel

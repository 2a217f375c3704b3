#include "app/AboutDialog.h"

#include <gtkmm/cssprovider.h>

#include <cmath>

#include "app/AccessibleNames.h"
#include "app/StringTable.h"
#include "app/WidgetNames.h"
#include "base/Error.h"
#include "base/ErrorGuard.h"

namespace vistrel {

namespace names = widget_names::about_dialog;

// Entry i belongs to links_[i], so the two arrays must stay equally long. An entry needs "://",
// since the shown text starts three characters after the place where it is found.
const std::array<const char*, 4> kAboutLinks = {
    "https://www.quentara.com/",
    "https://www.quentara.com/vistrel/",
    "https://support.quentara.com/vistrel/",
    "https://www.quentara.de/",
};

namespace {

// Leaves a closed path for the caller to fill or stroke. Cairo joins the end of one arc to the
// start of the next, which gives the straight sides; begin_new_sub_path keeps a line from an
// earlier current point out of the shape. Angles grow clockwise because y points down.
void RoundedRectangle(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double w,
                      double h, double r) {
  cr->begin_new_sub_path();
  cr->arc(x + w - r, y + r, r, -M_PI / 2, 0);
  cr->arc(x + w - r, y + h - r, r, 0, M_PI / 2);
  cr->arc(x + r, y + h - r, r, M_PI / 2, M_PI);
  cr->arc(x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cr->close_path();
}

// A deep blue band with a row of ever smaller page frames: a page shrinking
// into its thumbnail.
bool DrawBanner(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height) {
  auto gradient = Cairo::LinearGradient::create(0, 0, width, 0);
  gradient->add_color_stop_rgb(0, 0.06, 0.16, 0.36);
  gradient->add_color_stop_rgb(1, 0.10, 0.48, 0.62);
  cr->set_source(gradient);
  cr->paint();
  // At a width of 472 the first frame is 60 wide and starts at 448 - 60 = 388; after a gap of 10
  // the next is 43.2 wide and starts at 334.8. The fill opacity climbs from 0.18 to 0.66 on the
  // way left.
  double x = width - 24;
  double w = 60;
  for (int i = 0; i < 5; ++i) {
    const double h = w * 0.72;
    const double y = (height - h) / 2;
    x -= w;
    RoundedRectangle(cr, x, y, w, h, 3);
    cr->set_source_rgba(1, 1, 1, 0.18 + 0.12 * i);
    cr->fill_preserve();
    cr->set_source_rgba(1, 1, 1, 0.7);
    cr->set_line_width(1);
    cr->stroke();
    x -= 10;
    w *= 0.72;
  }
  cr->set_source_rgb(1, 1, 1);
  cr->select_font_face("Sans", Cairo::FONT_SLANT_NORMAL, Cairo::FONT_WEIGHT_BOLD);
  cr->set_font_size(22);
  cr->move_to(16, height / 2.0 + 8);
  cr->show_text("Vistrel");
  return true;
}

// A browser page with a camera lens in front of it.
bool DrawProduct(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height) {
  RoundedRectangle(cr, 6, 8, width - 22, height - 30, 5);
  cr->set_source_rgb(0.93, 0.95, 0.98);
  cr->fill_preserve();
  cr->set_source_rgb(0.10, 0.30, 0.55);
  cr->set_line_width(2);
  cr->stroke();
  cr->rectangle(6, 8, width - 22, 14);
  cr->fill();
  cr->set_source_rgb(0.65, 0.72, 0.82);
  for (int line = 0; line < 4; ++line) {
    cr->rectangle(14, 32 + line * 10, width - 50 - (line % 2) * 16, 4);
    cr->fill();
  }
  // For a 100 by 105 area the centre is (70, 75) and the outer radius 22, so the lens reaches past
  // the page's lower right corner at (84, 83).
  const double cx = width - 30.0;
  const double cy = height - 30.0;
  cr->arc(cx, cy, 22, 0, 2 * M_PI);
  cr->set_source_rgb(0.10, 0.30, 0.55);
  cr->fill();
  cr->arc(cx, cy, 14, 0, 2 * M_PI);
  cr->set_source_rgb(0.10, 0.48, 0.62);
  cr->fill();
  cr->arc(cx - 5, cy - 5, 5, 0, 2 * M_PI);
  cr->set_source_rgba(1, 1, 1, 0.8);
  cr->fill();
  return true;
}

void OpenInBrowser(const Localization& texts, Gtk::Window& parent, const std::string& uri) {
  GError* raw = nullptr;
  if (!gtk_show_uri_on_window(parent.gobj(), uri.c_str(), GDK_CURRENT_TIME, &raw)) {
    // Owns the GError from here on, so it is freed when the throw leaves the block. With none set,
    // the message ends after the formatted text.
    std::unique_ptr<GError, decltype(&g_error_free)> error(raw, &g_error_free);
    throw Error(FormatMessage(texts.Text(StringId::CannotOpenAddress), uri) +
                (error ? std::string(": ") + error->message : std::string()));
  }
}

}  // namespace

AboutDialog::AboutDialog(const Localization& texts)
    : openUri_([&texts](Gtk::Window& parent, const std::string& uri) {
        OpenInBrowser(texts, parent, uri);
      }) {
  set_name(names::kDialog);
  set_title("About Vistrel");
  set_modal(true);
  set_resizable(false);
  set_position(Gtk::WIN_POS_CENTER);

  banner_.set_name(names::kBanner);
  banner_.set_size_request(472, 54);
  banner_.signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& cr) {
    return DrawBanner(cr, banner_.get_allocated_width(), banner_.get_allocated_height());
  });
  productImage_.set_name(names::kProductImage);
  productImage_.set_size_request(100, 105);
  productImage_.set_valign(Gtk::ALIGN_START);
  productImage_.signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& cr) {
    return DrawProduct(cr, productImage_.get_allocated_width(),
                       productImage_.get_allocated_height());
  });

  // The selectors are literal widget names, so they must match the names set below. A provider
  // added to one widget's context does not reach its children, hence the loop over the widgets
  // that have a rule.
  auto css = Gtk::CssProvider::create();
  css->load_from_data(
      "#AboutWhite { background-color: white; }"
      "#ProductName, #ProductSubtitle { color: #808080; font-weight: bold; font-size: 32px;"
      " font-family: \"MS Sans Serif\", sans-serif; }"
      "#MoreInfo { font-weight: bold; }");
  for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{&whiteArea_, &productName_,
                                                            &productSubtitle_, &moreInfo_}) {
    w->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  whiteArea_.set_name(names::kWhiteArea);
  productName_.set_name(names::kProductName);
  productSubtitle_.set_name(names::kProductSubtitle);
  version_.set_name(names::kVersion);
  moreInfo_.set_name(names::kMoreInfo);
  for (Gtk::Label* label : {&productName_, &productSubtitle_, &version_, &moreInfo_}) {
    label->set_xalign(0);
    texts_.pack_start(*label, Gtk::PACK_SHRINK);
  }
  version_.set_margin_top(8);
  moreInfo_.set_margin_top(8);
  for (std::size_t i = 0; i < links_.size(); ++i) {
    Gtk::LinkButton& link = links_[i];
    const std::string uri = kAboutLinks[i];
    link.set_name(names::kLinkPrefix + std::to_string(i + 1));
    link.set_uri(uri);
    // Shown without the scheme, as people write the address.
    std::string shown = uri.substr(uri.find("://") + 3);
    if (!shown.empty() && shown.back() == '/') shown.pop_back();
    link.set_label(shown);
    link.set_halign(Gtk::ALIGN_START);
    if (auto* label = dynamic_cast<Gtk::Label*>(link.get_child())) label->set_xalign(0);
    // Connected with after = false to run before GTK's own handler; returning true stops that one,
    // which would open the address itself. The lambda copies uri, as the loop variable is gone by
    // the time of a click.
    link.signal_activate_link().connect(
        [this, uri] {
          Guard([this, &uri] { openUri_(*this, uri); });
          return true;
        },
        false);
    texts_.pack_start(link, Gtk::PACK_SHRINK);
  }
  body_.set_border_width(16);
  body_.pack_start(productImage_, Gtk::PACK_SHRINK);
  body_.pack_start(texts_, Gtk::PACK_EXPAND_WIDGET);
  whiteArea_.add(body_);

  okButton_.set_name(names::kOk);
  okButton_.set_can_default(true);
  okButton_.signal_clicked().connect([this] {
    response(Gtk::RESPONSE_OK);
    hide();
  });
  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  buttons->set_border_width(8);
  buttons->pack_end(okButton_, Gtk::PACK_SHRINK);

  Gtk::Box* content = get_content_area();
  content->set_spacing(0);
  content->pack_start(banner_, Gtk::PACK_SHRINK);
  content->pack_start(whiteArea_, Gtk::PACK_EXPAND_WIDGET);
  content->pack_start(*buttons, Gtk::PACK_SHRINK);
  content->show_all();
  set_default(okButton_);
  SetAccessibleName(banner_, "Vistrel");
  SetAccessibleName(productImage_, "Vistrel");
  // Returning true stops the default handling of the close request; hiding the dialog also ends a
  // pending run().
  signal_delete_event().connect([this](GdkEventAny*) {
    hide();
    return true;
  });
}

AboutDialog::~AboutDialog() = default;

// Blocks in run() until a response or hiding ends it. A null parent leaves a transient parent from
// an earlier call in place.
void AboutDialog::ShowModal(Gtk::Window* parent) {
  if (parent) set_transient_for(*parent);
  // Centred on the screen, not on the main window.
  set_position(Gtk::WIN_POS_CENTER);
  show();
  okButton_.grab_focus();
  run();
  hide();
}

}  // namespace vistrel

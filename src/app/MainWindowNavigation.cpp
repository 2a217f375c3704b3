// The main window's browsing: address bar, navigation buttons, the browser's
// events for the window, and what the capture service shows through it.
#include <gtkmm/entry.h>
#include <gtkmm/entrycompletion.h>

#include "app/CommandSet.h"
#include "app/InlineCompletion.h"
#include "app/MainWindow.h"
#include "app/WidgetNames.h"
#include "base/Error.h"
#include "base/ErrorGuard.h"
#include "base/Log.h"
#include "intake/TextLines.h"
#include "snapshot/CaptureService.h"

namespace vistrel {

namespace names = widget_names::main_window;

namespace {

struct AddressColumns : Gtk::TreeModelColumnRecord {
  Gtk::TreeModelColumn<Glib::ustring> url;
  AddressColumns() { add(url); }
};

const AddressColumns& Columns() {
  static const AddressColumns columns;
  return columns;
}

}  // namespace

void MainWindow::ConnectNavigation() {
  visited_ = Gtk::ListStore::create(Columns());
  addressBar_.set_model(visited_);
  addressBar_.set_entry_text_column(Columns().url);
  auto completion = Gtk::EntryCompletion::create();
  completion->set_model(visited_);
  completion->set_text_column(Columns().url);
  // The toolkit's inline completion leaves what it adds unselected, so the
  // next keys land behind it; the bar adds its own, selected.
  completion->set_inline_completion(false);
  completion->set_popup_completion(true);
  addressBar_.get_entry()->set_completion(completion);
  addressBar_.get_entry()->signal_insert_text().connect(
      [this](const Glib::ustring&, int*) {
        // Once the entry has placed its cursor behind the typed text, which
        // would undo a selection made now.
        if (!completing_) completion_.Start(0, [this] { Guard([this] { CompleteInline(); }); });
      },
      true);

  addressBar_.get_entry()->signal_activate().connect(
      [this] { Guard([this] { OnAddressEnter(); }); });
  addressBar_.signal_changed().connect([this] {
    // Choosing an entry of the list selects it; typing does not.
    if (addressBar_.get_active_row_number() >= 0) {
      Guard([this] {
        const std::string url = addressText();
        OnAddressSelected(url);
        if (addressBarAttached_ && !url.empty()) NavigateTo(url);
      });
    }
  });
  goButton_.signal_clicked().connect([this] { Guard([this] { OnGoClicked(); }); });
  backButton_.signal_clicked().connect([this] { browser_.GoBack(); });
  forwardButton_.signal_clicked().connect([this] { browser_.GoForward(); });
  reloadButton_.signal_clicked().connect([this] { browser_.Refresh(); });
  stopButton_.signal_clicked().connect([this] { browser_.Stop(); });
  homeButton_.signal_clicked().connect([this] { browser_.GoHome(); });

  // The browser outlives the window, so each connection ends with it.
  auto guarded = [this](auto handler) {
    return sigc::track_obj([handler](auto... args) { Guard([&] { handler(args...); }); }, *this);
  };
  BrowserEngine& b = browser_;
  b.beforeNavigate.connect(guarded([this](const std::string& url) { OnBeforeNavigate(url); }));
  b.navigateComplete.connect(guarded([this](const std::string& url) { OnNavigateComplete(url); }));
  b.newWindowRefused.connect(guarded([this](const std::string& url) { OnNewWindow(url); }));
  b.progressChange.connect(
      guarded([this](int progress, int maximum) { OnProgressChange(progress, maximum); }));
  b.statusTextChange.connect(
      guarded([this](const std::string& text) { OnStatusTextChange(text); }));
  b.commandStateChange.connect(guarded(
      [this](NavigationCommand command, bool enabled) { OnCommandStateChange(command, enabled); }));
  b.downloadRefused.connect(guarded([this](const std::string& url) { OnFileDownload(url); }));
  b.dialogAnswered.connect(guarded([this] { OnShowDialog(); }));
  b.faviconChange.connect(
      guarded([this](const Glib::RefPtr<Gdk::Pixbuf>& icon) { ShowPageIcon(icon); }));

  addressBarTimer_.setOnTimer([this] { OnAddressBarTimer(); });
}

void MainWindow::ShowPageIcon(const Glib::RefPtr<Gdk::Pixbuf>& icon) {
  Gtk::Entry& entry = *addressBar_.get_entry();
  if (!icon) {
    entry.unset_icon(Gtk::ENTRY_ICON_PRIMARY);
    return;
  }
  const int size = 16;
  entry.set_icon_from_pixbuf(icon->get_width() == size && icon->get_height() == size
                                 ? icon
                                 : icon->scale_simple(size, size, Gdk::INTERP_BILINEAR),
                             Gtk::ENTRY_ICON_PRIMARY);
}

std::string MainWindow::addressText() const { return addressBar_.get_entry_text(); }

void MainWindow::NavigateTo(const std::string& text) { service_.NavigateTo(text); }

void MainWindow::OnAddressBarTimer() {
  addressBarAttached_ = true;
  addressBarTimer_.setEnabled(false);
  Log("Timer3 stopped", 5);
}

void MainWindow::OnAddressEnter() {
  Log("IEAddress1KeyDown", 5);
  const std::string text = addressText();
  NavigateTo(text);
  // An attached address bar then handles Enter itself, selecting the address
  // and starting the same navigation again, which replaces the first.
  if (addressBarAttached_ && !text.empty()) {
    OnAddressSelected(text);
    NavigateTo(text);
  }
}

void MainWindow::CompleteInline() {
  Gtk::Entry& entry = *addressBar_.get_entry();
  // Only typing at the end is completed.
  const int position = entry.get_position();
  int start = 0;
  int end = 0;
  if (position != entry.get_text_length() || entry.get_selection_bounds(start, end)) return;
  std::vector<std::string> remembered;
  for (const auto& row : visited_->children()) {
    remembered.push_back(row.get_value(Columns().url));
  }
  const Glib::ustring suffix = CompletionSuffix(entry.get_text(), remembered);
  if (suffix.empty()) return;
  completing_ = true;
  end = position;
  entry.insert_text(suffix, -1, end);
  completing_ = false;
  // Selected, so that the next key typed replaces it.
  entry.select_region(position, end);
}

void MainWindow::OnAddressSelected(const std::string& url) { Log("Url selected: " + url, 3); }

void MainWindow::OnGoClicked() { NavigateTo(addressText()); }

void MainWindow::OnBeforeNavigate(const std::string& url) {
  if (url == "about:blank") Log("Loading: (about:blank)" + url, 4);
  Log("Loading: " + url, 4);
  UpdateLoadButtons();
}

void MainWindow::OnNavigateComplete(const std::string& url) {
  Log("WebBrowser1NavigateComplete2: " + url, 4);
  if (url != "about:blank") RememberAddress(url);
  UpdateLoadButtons();
}

void MainWindow::OnNewWindow(const std::string&) { Log("Cancel New Window", 4); }

void MainWindow::OnProgressChange(int progress, int maximum) {
  if (progress <= 0) {
    // The bar shows only while a page loads, not empty in between.
    progressBar_.hide();
    progressBar_.set_fraction(0);
    SetStatusText(StatusPanel::Progress, " ");
    UpdateLoadButtons();
    return;
  }
  progressBar_.show();
  SetStatusText(StatusPanel::Progress, "");
  progressBar_.set_fraction(maximum > 0 ? std::min(1.0, double(progress) / maximum) : 0);
  UpdateLoadButtons();
}

void MainWindow::OnStatusTextChange(const std::string& text) {
  SetStatusText(StatusPanel::Text, text);
  Log(text, 5);
}

void MainWindow::OnCommandStateChange(NavigationCommand command, bool enabled) {
  (command == NavigationCommand::Back ? backButton_ : forwardButton_).set_sensitive(enabled);
}

void MainWindow::OnFileDownload(const std::string&) { Log("Webbrowser1FileDownload: ", 4); }

void MainWindow::OnShowDialog() { Log("OnShowDialog", 4); }

void MainWindow::UpdateLoadButtons() {
  // Stop while a page loads, Reload while one is shown, as browsers do.
  const bool loading = browser_.IsLoading();
  stopButton_.set_sensitive(loading);
  reloadButton_.set_sensitive(!loading && browser_.LocationURL() != "about:blank" &&
                              !browser_.LocationURL().empty());
}

void MainWindow::RememberAddress(const std::string& url) {
  for (const auto& row : visited_->children()) {
    if (row.get_value(Columns().url) == url) return;
  }
  auto row = *visited_->append();
  row.set_value(Columns().url, Glib::ustring(url));
}

// ---- what the capture service shows -------------------------------------------

void MainWindow::SetAddressText(const std::string& text) {
  addressBar_.get_entry()->set_text(text);
}

void MainWindow::SetCaption(const std::string& caption) {
  // A page without a title is known by its address, as browsers show it.
  if (!caption.empty()) {
    set_title(caption);
  } else if (const std::string url = browser_.LocationURL(); !url.empty()) {
    set_title(url);
  } else {
    set_title("Vistrel");
  }
}

void MainWindow::ShowCaptureStarting() {
  progressBar_.hide();
  SetStatusText(StatusPanel::Progress, " ");
  SetStatusText(StatusPanel::Text, "Create Snapshot ... ");
  // The capture runs asynchronously, so the loop paints this before it ends.
  statusBar_.queue_draw();
}

void MainWindow::SetSnapshotEnabled(bool enabled) {
  commands_.XPCreateSnapshot.setEnabled(enabled);
}

std::vector<std::string> MainWindow::BatchLines() {
  const std::string text = batchList_.get_buffer()->get_text();
  std::vector<std::string> lines;
  for (const std::string_view line : SplitLines(text)) lines.emplace_back(line);
  return lines;
}

void MainWindow::FlipPager() {
  pages_.set_visible_child(names::kBrowserPage);
  pages_.set_visible_child(names::kBatchPage);
}

void MainWindow::ShowStatusText(const std::string& text) { SetStatusText(StatusPanel::Text, text); }

}  // namespace vistrel

// The main window's browsing: address bar, navigation buttons, the browser's
// events and what the capture queue asks of the window.
#include <gtkmm/entry.h>
#include <gtkmm/entrycompletion.h>

#include "app/CommandSet.h"
#include "app/MainWindow.h"
#include "app/WidgetNames.h"
#include "base/Error.h"
#include "base/ErrorGuard.h"
#include "base/Log.h"
#include "browser/AddressNormalizer.h"
#include "snapshot/CaptureState.h"
#include "snapshot/SnapshotEngine.h"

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
  completion->set_inline_completion(true);
  completion->set_popup_completion(true);
  addressBar_.get_entry()->set_completion(completion);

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
  b.navigateError.connect(guarded(
      [this](const std::string& url, const std::string& reason) { OnNavigateError(url, reason); }));
  b.loadStarted.connect(guarded([this](const std::string& url) { queue_.LoadStarted(url); }));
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
  // A page whose process ended left nothing to capture.
  b.processEnded.connect(
      guarded([this](const std::string&) { queue_.readyTimer().setEnabled(false); }));
  // A page stopped for taking too long ends like a failed navigation.
  b.loadTimedOut.connect(guarded([this](const std::string&) { queue_.LoadTimedOut(); }));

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

void MainWindow::NavigateTo(const std::string& text) {
  const auto address = NormalizeAddress(text);
  if (!address) {
    // Nothing to load: this ends like a failed navigation, so a queued
    // capture never waits for a page that cannot come.
    OnNavigateError(text, "keine Adresse");
    return;
  }
  browser_.Navigate(*address);
}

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

void MainWindow::OnAddressSelected(const std::string& url) { Log("Url selected: " + url, 3); }

void MainWindow::OnGoClicked() { NavigateTo(addressText()); }

void MainWindow::OnBeforeNavigate(const std::string& url) {
  queue_.NavigationStarting(url);
  if (url == "about:blank") {
    Log("Loading: (about:blank)" + url, 4);
  } else {
    queue_.readyTimer().setEnabled(true);
  }
  Log("Loading: " + url, 4);
  UpdateLoadButtons();
}

void MainWindow::OnNavigateComplete(const std::string& url) {
  Log("WebBrowser1NavigateComplete2: " + url, 4);
  queue_.LoadCommitted();
  if (url != "about:blank") RememberAddress(url);
  UpdateLoadButtons();
}

void MainWindow::OnNavigateError(const std::string& url, const std::string& reason) {
  Log("WebBrowser1NavigateError: " + url, 4);
  // The engine's error page (or the page before a refused download) is
  // never taken for the address; whoever waits for it learns why.
  const std::string text = "Seite nicht geladen: " + url + " (" + reason + ")";
  Log(text, 1);
  SetStatusText(StatusPanel::Text, text);
  queue_.NavigationFailed(reason);
  TellServiceOfChange();
}

void MainWindow::OnNewWindow(const std::string&) { Log("Cancel New Window", 4); }

void MainWindow::OnProgressChange(int progress, int maximum) {
  // The engine reports completion as the end of the progress.
  TellServiceOfChange();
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

// ---- what the capture queue asks of the window -------------------------------

ReadyState MainWindow::PageReadyState() { return browser_.readyState(); }
std::string MainWindow::LocationURL() { return browser_.LocationURL(); }
std::string MainWindow::LocationName() { return browser_.LocationName(); }
void MainWindow::Navigate(const std::string& address) { NavigateTo(address); }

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
bool MainWindow::Capturing() { return snapshots_.Capturing(); }

void MainWindow::CreateSnapshot(std::function<void(std::exception_ptr)> done) {
  // Whatever the thumbnail holds now is another capture's; afterwards it
  // holds this one's or nothing.
  capture_.thumbnail.clear();
  snapshots_.CreateSnapshot([this, done = std::move(done)](std::exception_ptr error) {
    done(error);
    TellServiceOfChange();
  });
}

bool MainWindow::KeepThumbnail(CaptureTicket ticket) {
  if (capture_.thumbnail.empty()) return false;
  keptThumbnails_.insert_or_assign(ticket, capture_.thumbnail);
  return true;
}

std::vector<std::string> MainWindow::BatchLines() {
  return SplitLines(batchList_.get_buffer()->get_text());
}

void MainWindow::FlipPager() {
  pages_.set_visible_child(names::kBrowserPage);
  pages_.set_visible_child(names::kBatchPage);
}

// ---- what the HTTP service asks of the window --------------------------------

void MainWindow::EmptyImages() { capture_.ClearImages(); }

CaptureTicket MainWindow::QueueAddress(const std::string& url) { return queue_.Append(url); }
ReadyState MainWindow::PageReadyState() const { return browser_.readyState(); }
CaptureOutcome MainWindow::Outcome(CaptureTicket ticket) const { return queue_.Outcome(ticket); }

std::vector<std::uint8_t> MainWindow::EncodeThumbnail(CaptureTicket ticket) const {
  const auto kept = keptThumbnails_.find(ticket);
  if (kept == keptThumbnails_.end()) throw Error("Kein Vorschaubild für diese Adresse");
  return kept->second.encode();
}

void MainWindow::ClearBusy() { queue_.setBusy(false); }

void MainWindow::SetChangeListener(std::function<void()> changed) {
  serviceChanged_ = std::move(changed);
}

void MainWindow::TellServiceOfChange() {
  if (serviceChanged_) serviceChanged_();
}

void MainWindow::Release(CaptureTicket ticket) {
  queue_.Release(ticket);
  keptThumbnails_.erase(ticket);
}

}  // namespace vistrel

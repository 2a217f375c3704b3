// The main window's browsing: address bar, navigation buttons, the browser's
// events and what the capture queue asks of the window.
#include <gtkmm/entry.h>
#include <gtkmm/entrycompletion.h>

#include "app/TModule.h"
#include "app/TVistrelWnd.h"
#include "base/ErrorGuard.h"
#include "base/Log.h"
#include "browser/AddressNormalizer.h"
#include "snapshot/TVistrel.h"

namespace vistrel {

namespace {

// The column record of the visited-address list; add() has to register the column before a
// ListStore is created from the record, as the store takes its layout from it.
struct AddressColumns : Gtk::TreeModelColumnRecord {
  Gtk::TreeModelColumn<Glib::ustring> url;
  AddressColumns() { add(url); }
};

// Built on the first call and shared from then on, so the store, the combo box, the completion and
// RememberAddress all mean the same column.
const AddressColumns& Columns() {
  static const AddressColumns columns;
  return columns;
}

}  // namespace

// Wires widgets and browser events to the methods below. Webbrowser1 must exist already, because
// it is dereferenced here to connect its events. The combo box and its completion share visited_,
// so one append in RememberAddress feeds both the drop-down list and the suggestions.
void TVistrelWnd::ConnectNavigation() {
  visited_ = Gtk::ListStore::create(Columns());
  IEAddress1.set_model(visited_);
  IEAddress1.set_entry_text_column(Columns().url);
  auto completion = Gtk::EntryCompletion::create();
  completion->set_model(visited_);
  completion->set_text_column(Columns().url);
  completion->set_inline_completion(true);
  completion->set_popup_completion(true);
  IEAddress1.get_entry()->set_completion(completion);

  IEAddress1.get_entry()->signal_activate().connect(
      [this] { Guard([this] { IEAddress1KeyDown(); }); });
  IEAddress1.signal_changed().connect([this] {
    // Choosing an entry of the list selects it; typing does not.
    if (IEAddress1.get_active_row_number() >= 0) {
      Guard([this] {
        const std::string url = AddressText();
        IEAddress1UrlSelected(url);
        // Until Timer3Timer has run, choosing an entry is only logged and loads nothing.
        if (addressBarAttached_ && !url.empty()) NavigateTo(url);
      });
    }
  });
  tbGo.signal_clicked().connect([this] { Guard([this] { GoUrl(); }); });
  // These five buttons pass no address, so they go straight to the engine and bypass NavigateTo
  // and its normalizing.
  btnBack.signal_clicked().connect([this] { Webbrowser1->GoBack(); });
  btnForward.signal_clicked().connect([this] { Webbrowser1->GoForward(); });
  btnReload.signal_clicked().connect([this] { Webbrowser1->Refresh(); });
  btnCancel.signal_clicked().connect([this] { Webbrowser1->Stop(); });
  btnHome.signal_clicked().connect([this] { Webbrowser1->GoHome(); });

  // Wraps a browser event handler so that its exceptions end in Guard. The inner lambda may
  // capture args by reference because Guard runs it before returning.
  auto guarded = [](auto handler) {
    return [handler](auto... args) { Guard([&] { handler(args...); }); };
  };
  BrowserEngine& b = *Webbrowser1;
  b.OnBeforeNavigate2.connect(
      guarded([this](const std::string& url) { WebBrowser1BeforeNavigate2(url); }));
  b.OnNavigateComplete2.connect(
      guarded([this](const std::string& url) { WebBrowser1NavigateComplete2(url); }));
  b.OnNavigateError.connect(
      guarded([this](const std::string& url) { WebBrowser1NavigateError(url); }));
  b.OnNewWindow2.connect(guarded([this](const std::string& url) { WebBrowser1NewWindow2(url); }));
  b.OnProgressChange.connect(
      guarded([this](int progress, int maximum) { WebBrowser1ProgressChange(progress, maximum); }));
  b.OnStatusTextChange.connect(
      guarded([this](const std::string& text) { WebBrowser1StatusTextChange(text); }));
  b.OnCommandStateChange.connect(guarded(
      [this](int command, bool enabled) { WebBrowser1CommandStateChange(command, enabled); }));
  b.OnFileDownload.connect(
      guarded([this](const std::string& url) { WebBrowser1FileDownload(url); }));
  b.OnShowDialog.connect(guarded([this] { Webbrowser1ShowDialog(); }));
  b.OnFaviconChange.connect(
      guarded([this](const Glib::RefPtr<Gdk::Pixbuf>& icon) { ShowPageIcon(icon); }));
  // A page whose process ended left nothing to capture.
  b.OnProcessEnded.connect(guarded([this](const std::string&) { Queue.Timer1.setEnabled(false); }));

  Timer3.setOnTimer([this] { Timer3Timer(); });
}

// Fits any icon into a square of 16 pixels: one of 16x16 is used as it is, while 32x16 is scaled
// to 16x16 and so loses its proportions.
void TVistrelWnd::ShowPageIcon(const Glib::RefPtr<Gdk::Pixbuf>& icon) {
  Gtk::Entry& entry = *IEAddress1.get_entry();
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

std::string TVistrelWnd::AddressText() const { return IEAddress1.get_entry_text(); }

// The common path for typed, chosen and queued addresses. Text that NormalizeAddress rejects never
// reaches the engine but is reported to the queue from within this call.
void TVistrelWnd::NavigateTo(const std::string& text) {
  const auto address = NormalizeAddress(text);
  if (!address) {
    // Nothing to load: this ends like a failed navigation, so a queued
    // capture never waits for a page that cannot come.
    WebBrowser1NavigateError(text);
    return;
  }
  Webbrowser1->Navigate(*address);
}

void TVistrelWnd::Timer3Timer() {
  addressBarAttached_ = true;
  // One tick is enough: the flag is never reset, so the timer switches itself off.
  Timer3.setEnabled(false);
  Log("Timer3 stopped", 5);
}

void TVistrelWnd::IEAddress1KeyDown() {
  Log("IEAddress1KeyDown", 5);
  // Read once, so that both navigations below use the same text even if the entry changes in
  // between. Empty text still goes through the first NavigateTo, but not through the second.
  const std::string text = AddressText();
  NavigateTo(text);
  // An attached address bar then handles Enter itself, selecting the address
  // and starting the same navigation again, which replaces the first.
  if (addressBarAttached_ && !text.empty()) {
    IEAddress1UrlSelected(text);
    NavigateTo(text);
  }
}

void TVistrelWnd::IEAddress1UrlSelected(const std::string& url) { Log("Url selected: " + url, 3); }

void TVistrelWnd::GoUrl() { NavigateTo(AddressText()); }

// Starts the ready-state timer for real pages only; about:blank leaves it as it was, so showing
// the blank page does not by itself start the polling that leads to a capture.
void TVistrelWnd::WebBrowser1BeforeNavigate2(const std::string& url) {
  if (url == "about:blank") {
    Log("Loading: (about:blank)" + url, 4);
  } else {
    Queue.Timer1.setEnabled(true);
  }
  Log("Loading: " + url, 4);
  UpdateLoadButtons();
}

void TVistrelWnd::WebBrowser1NavigateComplete2(const std::string& url) {
  Log("WebBrowser1NavigateComplete2: " + url, 4);
  if (url != "about:blank") RememberAddress(url);
  UpdateLoadButtons();
}

// Reached from the engine's error event and from NavigateTo, so the queue hears of both kinds of
// failure in the same way.
void TVistrelWnd::WebBrowser1NavigateError(const std::string& url) {
  Log("WebBrowser1NavigateError: " + url, 4);
  Queue.NavigationFailed();
}

void TVistrelWnd::WebBrowser1NewWindow2(const std::string&) { Log("Cancel New Window", 4); }

void TVistrelWnd::WebBrowser1ProgressChange(int progress, int maximum) {
  // Zero or less means that there is no progress to show: the bar is emptied but not hidden, and
  // the load buttons are brought up to date.
  if (progress <= 0) {
    ProgressBar1.set_fraction(0);
    SetStatusPanel(1, " ");
    UpdateLoadButtons();
    return;
  }
  // ShowCaptureStarting hides the bar, so it has to be shown again when a page reports progress.
  ProgressBar1.show();
  SetStatusPanel(1, "");
  // Keeps the fraction between 0 and 1: 50 of 200 gives 0.25, 300 of 200 is cut to 1.0, and a
  // maximum of 0 gives 0 instead of a division by zero.
  ProgressBar1.set_fraction(maximum > 0 ? std::min(1.0, double(progress) / maximum) : 0);
  UpdateLoadButtons();
}

void TVistrelWnd::WebBrowser1StatusTextChange(const std::string& text) {
  SetStatusPanel(0, text);
  Log(text, 5);
}

// Commands other than back and forward are ignored.
void TVistrelWnd::WebBrowser1CommandStateChange(int command, bool enabled) {
  if (command == BrowserEngine::kCommandBack) btnBack.set_sensitive(enabled);
  if (command == BrowserEngine::kCommandForward) btnForward.set_sensitive(enabled);
}

void TVistrelWnd::WebBrowser1FileDownload(const std::string&) {
  Log("Webbrowser1FileDownload: ", 4);
}

void TVistrelWnd::Webbrowser1ShowDialog() { Log("OnShowDialog", 4); }

// Derives both buttons from the engine's present state rather than from the event, so it can be
// called from any handler in any order. With about:blank or no address, neither loading nor idle
// enables Reload.
void TVistrelWnd::UpdateLoadButtons() {
  // Stop while a page loads, Reload while one is shown, as browsers do.
  const bool loading = Webbrowser1->IsLoading();
  btnCancel.set_sensitive(loading);
  btnReload.set_sensitive(!loading && Webbrowser1->LocationURL() != "about:blank" &&
                          !Webbrowser1->LocationURL().empty());
}

// Keeps each address once, in the order of first visit. The comparison is exact, so two spellings
// of one address, such as with and without a trailing slash, make two rows. The scan is linear
// over the whole list.
void TVistrelWnd::RememberAddress(const std::string& url) {
  for (const auto& row : visited_->children()) {
    if (row.get_value(Columns().url) == url) return;
  }
  auto row = *visited_->append();
  row.set_value(Columns().url, Glib::ustring(url));
}

// ---- what the capture queue asks of the window -------------------------------

int TVistrelWnd::ReadyState() { return Webbrowser1->ReadyState(); }
std::string TVistrelWnd::LocationURL() { return Webbrowser1->LocationURL(); }
std::string TVistrelWnd::LocationName() { return Webbrowser1->LocationName(); }
// If the address cannot be normalized, Queue.NavigationFailed runs before this returns, so the
// queue must be ready for that call while it is still starting the navigation.
void TVistrelWnd::Navigate(const std::string& address) { NavigateTo(address); }

void TVistrelWnd::SetAddressText(const std::string& text) {
  // Writes to the entry, not the list, so the text need not be an address visited before.
  IEAddress1.get_entry()->set_text(text);
}

void TVistrelWnd::SetCaption(const std::string& caption) { set_title(caption); }

void TVistrelWnd::ShowCaptureStarting() {
  ProgressBar1.hide();
  SetStatusPanel(1, " ");
  SetStatusPanel(0, "Create Snapshot ... ");
  // The capture runs asynchronously, so the loop paints this before it ends.
  StatusBar.queue_draw();
}

// Switches the command rather than a single button.
void TVistrelWnd::SetSnapshotEnabled(bool enabled) { Module.XPCreateSnapshot.setEnabled(enabled); }
// False as long as no Vistrel object exists, so the queue may ask at any time.
bool TVistrelWnd::Capturing() { return Vistrel && Vistrel->Capturing(); }

// Needs Vistrel to exist, unlike Capturing. The callback is moved on and receives the error, if
// any, as an exception_ptr.
void TVistrelWnd::CreateSnapshot(std::function<void(std::exception_ptr)> done) {
  Vistrel->CreateSnapshot(std::move(done));
}

std::vector<std::string> TVistrelWnd::BatchLines() {
  // Reads the edit field at each call, so later edits show up in the next call and not in a list
  // already returned.
  return SplitLines(BatchEdit.get_buffer()->get_text());
}

// Ends on the batch page whichever page was showing before.
void TVistrelWnd::FlipPager() {
  Pager.set_visible_child("BrowserPage");
  Pager.set_visible_child("BatchPage");
}

// ---- what the HTTP service asks of the window --------------------------------

void TVistrelWnd::EmptyImages() {
  // Both images go together; from here on HasThumbnail is false until FThumbJpeg is filled again.
  FSourceJpeg.clear();
  FThumbJpeg.clear();
}

void TVistrelWnd::QueueAddress(const std::string& url) { Queue.Append(url); }
// SnapshotHost declares this as const and CaptureQueueHost does not, so the window needs both
// overloads; they give the same answer.
int TVistrelWnd::ReadyState() const { return Webbrowser1->ReadyState(); }
bool TVistrelWnd::HasThumbnail() const { return !FThumbJpeg.empty(); }
std::vector<std::uint8_t> TVistrelWnd::EncodeThumbnail() const { return FThumbJpeg.encode(); }
// Resets the busy flag only; this call itself removes no queued address and stops no timer.
void TVistrelWnd::ClearWorking() { Queue.Working = false; }

}  // namespace vistrel

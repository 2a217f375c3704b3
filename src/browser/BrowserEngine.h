#pragma once

#include <gdkmm/pixbuf.h>
#include <sigc++/sigc++.h>

#include <functional>
#include <memory>
#include <string>

#include "base/ReadyState.h"
#include "base/Result.h"
#include "browser/LoadFailure.h"
#include "browser/NavigationGate.h"
#include "browser/OverflowStyles.h"
#include "browser/ViewSize.h"
#include "image/Bitmap.h"

namespace Gtk {
class Widget;
}

namespace vistrel {

class AddressFence;

// Bounds on what one page may take.
struct PageLimits {
  // Memory of the page's process in MB; a process above it is ended like a
  // crashed one. 0 leaves the engine's own rules.
  unsigned memoryMb = 2048;
};

// Whether the engine composites the page's layers with its GL path. Without
// a GPU that path runs in software and costs more than it saves.
enum class Compositing { Accelerated, Off };

// The history commands whose state the browser reports.
enum class NavigationCommand { Forward = 1, Back = 2 };

// The program's one browser: a WebKit web view with the host's fixed answers.
// Images and media load, JavaScript runs, sound is muted; script dialogs,
// new windows and downloads are refused and reported by an event instead;
// print requests are refused and authentication requests cancelled, so no
// page can open a window of its own.
//
// Navigation and state are synchronous calls. Everything that asks the page
// or draws it is asynchronous: the call returns at once and its completion
// callback gets a Result, on the main loop, never from inside the call
// itself. A failure arrives as a Result holding a vistrel::Error. A callback
// is never called once the engine has been destroyed. Only one size
// operation (MoveOffscreen or MoveBack) runs at a time; starting another one
// fails the one in flight.
//
// The ready state is Complete only when the main document and every frame
// in it have finished: a frame that navigates after the page was complete
// takes the state back until its new document has loaded. A load that is
// still going after the load timeout is stopped and reported by
// loadTimedOut.
//
// Use on the GTK main thread only.
class BrowserEngine : public sigc::trackable {
 public:
  // Where GoHome goes. The view has no home page of its own; the program
  // starts on the blank page, so home is the same fixed, always-available page.
  static constexpr const char* kHomeUrl = "about:blank";

  // The fence, when given, names the addresses no navigation may reach; it
  // must outlive the engine.
  explicit BrowserEngine(PageLimits limits = {}, Compositing compositing = Compositing::Accelerated,
                         const AddressFence* fence = nullptr);
  ~BrowserEngine();
  BrowserEngine(const BrowserEngine&) = delete;
  BrowserEngine& operator=(const BrowserEngine&) = delete;

  // The view, for the host to pack into its container.
  Gtk::Widget& widget();

  void Navigate(const std::string& url);
  void GoBack();
  void GoForward();
  void GoHome();
  void Refresh();
  void Stop();

  ReadyState readyState() const;
  std::string LocationURL() const;
  // The page's title. WebKit may deliver it a moment after the load has
  // finished; titleChange says when it arrives.
  std::string LocationName() const;
  bool CanGoBack() const;
  bool CanGoForward() const;
  bool IsLoading() const;

  // Where the load timeout comes from, in seconds (0: no limit); asked at
  // the start of each load. Without a source there is no limit; a source
  // that throws is reported and the load gets 30 s.
  void setLoadTimeoutSource(std::function<int()> seconds);

  // Keeps the page as it is while the hold lives: navigations the page
  // starts (script, refresh, frames) and those asked for through this
  // engine wait, and go on in their order once the last hold has ended.
  // Scripts and timers of the page keep running. Stop drops what waits.
  NavigationGate::Hold HoldNavigations();
  // Grows whenever the view shows another document: a new main document
  // has been committed, or the page's process has ended. A capture that
  // sees it change knows that what it drew may not be the page it named.
  unsigned DocumentSerial() const;

  // --- Capture primitives ---

  // Moves the view out of its host into an offscreen window of the given
  // size (or resizes that window when the view is there already) and
  // completes once the page is laid out at that size. Sizes that GTK or
  // cairo cannot hold fail with an Error before they reach either.
  void MoveOffscreen(int width, int height, Completion<void> done);
  // Puts the view back into the container it came from, at the same place,
  // and completes once the host has laid it out again. Completes at once
  // when the view is not offscreen, so calling it twice is harmless.
  void MoveBack(Completion<void> done);
  bool IsOffscreen() const;
  // The view's current allocation.
  ViewSize Size() const;

  // document.body.scrollWidth and scrollHeight at the current size. Fails
  // when the document has no body.
  void MeasureScroll(Completion<ViewSize> done);
  // Reads or writes the four overflow styles. Both fail, before touching
  // anything, when the document has no root html element or no body.
  void ReadOverflow(Completion<OverflowStyles> done);
  void WriteOverflow(const OverflowStyles& styles, Completion<void> done);
  // Draws what the view shows, at its current size, into a 32-bit bitmap
  // (PixelFormat::Bgra32, alpha 255 for an opaque page).
  void Draw(Completion<Bitmap> done);

  // --- Whole pages ---

  // Scrolls through the page in steps of the view's height down to
  // maxHeight, letting the page render at each step so that content loaded
  // on sight starts loading; then waits up to waitMs for the images still
  // loading, and scrolls back to the top.
  void ScrollPass(int maxHeight, unsigned waitMs, Completion<void> done);
  // Scrolls the page so that its row `top` is the view's first, as far as
  // the page scrolls, and lets it render there. With hideFloating, elements
  // fixed to the view are made invisible and sticky ones stay where they
  // stand in the flow, so a drawing below the first shows neither again.
  // Completes with the page row now at the view's top.
  void ScrollForStrip(int top, bool hideFloating, Completion<int> done);
  // Gives the fixed and sticky elements their own styles back and scrolls
  // to the top; harmless when nothing was hidden.
  void RestoreFloating(Completion<void> done);
  // Classic scrollbars take their room beside the page and are always
  // drawn; overlay ones, the toolkit's default, show only while the
  // pointer moves, so a drawing never has them.
  void SetClassicScrollbars(bool classic);
  // Hides the scrollbars of the pages loaded from now on by a user style
  // sheet, which outranks the page's own styles; no call into the page.
  void HideScrollbarsByStyle(bool hidden);

  // --- Events ---

  // Before a navigation of the page or of a frame in it (not for redirects).
  sigc::signal<void(const std::string&)> beforeNavigate;
  // The new document has been committed; the address is the one it has.
  sigc::signal<void(const std::string&)> navigateComplete;
  // A load of the page itself (not of a frame in it, not the engine's error
  // page) has started; the address it asks for.
  sigc::signal<void(const std::string&)> loadStarted;
  // A load of the page failed, as (address, the engine's reason, its
  // kind); the ready state then reaches Complete showing the engine's error
  // page. A page that turned out to be a download fails too, with no reason
  // of the engine's, and the page before stays.
  sigc::signal<void(const std::string&, const std::string&, LoadFailure)> navigateError;
  // A new window was requested and refused; the address it wanted, which
  // may be empty. The requested page is not loaded anywhere.
  sigc::signal<void(const std::string&)> newWindowRefused;
  // Progress of the load as (progress, maximum); progress -1 when the load
  // is over.
  sigc::signal<void(int, int)> progressChange;
  // The address of the link under the mouse, empty when there is none.
  sigc::signal<void(const std::string&)> statusTextChange;
  // Whether going back or forward is possible; sent when that changes.
  sigc::signal<void(NavigationCommand, bool)> commandStateChange;
  // A download was refused before any file was written; the address it wanted.
  sigc::signal<void(const std::string&)> downloadRefused;
  // A script dialog was answered unseen: confirm gets "no", prompt gets
  // null, a leave-page question gets "leave", an alert nothing.
  sigc::signal<void()> dialogAnswered;
  sigc::signal<void(const std::string&)> titleChange;
  // The page's icon at its own size; empty when the page has none.
  sigc::signal<void(const Glib::RefPtr<Gdk::Pixbuf>&)> faviconChange;
  // The page's process crashed or was ended because it stopped answering;
  // sent after navigateError. There is no page to capture until the next
  // navigation, which starts a new process.
  sigc::signal<void(const std::string&)> processEnded;
  // The page was still loading when the load timeout ran out and has been
  // stopped; the address it was loading. The ready state is Complete again.
  sigc::signal<void(const std::string&)> loadTimedOut;
  // The ready state changed; told after the event that changed it, also
  // when the last frame of a complete page has finished.
  sigc::signal<void(ReadyState)> readyStateChange;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace vistrel

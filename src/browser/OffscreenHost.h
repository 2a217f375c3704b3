#pragma once

#include <gtkmm.h>
#include <sigc++/sigc++.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/GObjectPtr.h"
#include "base/GSignal.h"
#include "base/Result.h"
#include "browser/ScriptCaller.h"
#include "browser/ViewSize.h"

namespace vistrel {

// Moves the view between its host's container and an offscreen window of a
// capture's size, and tells when the page is laid out at the size it then
// has. Only one move runs at a time; starting another fails the one in
// flight.
class OffscreenHost : public sigc::trackable {
 public:
  OffscreenHost(Gtk::Widget& view, ScriptCaller& caller);
  // Takes the view out of the offscreen window, where it would be destroyed
  // with it.
  ~OffscreenHost();
  OffscreenHost(const OffscreenHost&) = delete;
  OffscreenHost& operator=(const OffscreenHost&) = delete;

  // As BrowserEngine::MoveOffscreen and MoveBack.
  void MoveOffscreen(int width, int height, Completion<void> done);
  void MoveBack(Completion<void> done);
  bool IsOffscreen() const { return offscreen_ != nullptr; }
  // The view's current allocation.
  ViewSize Size() const;

 private:
  // Waiting for the view to take a size.
  struct SizeWait {
    std::optional<ViewSize> target;  // none: whatever the host allocates
    unsigned allocationsAtStart = 0;
    gint64 deadline = 0;
    bool askingPage = false;
    Completion<void> done;
  };

  GtkWidget* gtkView() const { return view_.gobj(); }
  void Allocated(GdkRectangle*) { ++allocations_; }
  void StartSizeWait(std::optional<ViewSize> target, unsigned allocationsAtStart,
                     Completion<void> done);
  bool PollSize();
  void FinishSizeWait(Result<void> result);
  void SaveHostPlace(GtkWidget* parent);
  void RestoreHostPlace(GtkContainer* parent);

  Gtk::Widget& view_;
  ScriptCaller& caller_;
  std::unique_ptr<Gtk::OffscreenWindow> offscreen_;
  GWeakPtr<GtkContainer> host_;
  std::vector<std::pair<std::string, Glib::ValueBase>> hostPlace_;
  bool wasVisible_ = true;
  // The size the page was last laid out at offscreen; a move to it again
  // has nothing to wait for.
  std::optional<ViewSize> laidOut_;
  unsigned allocations_ = 0;
  SignalConnection allocated_;
  // Shared with the page's answer, which finds it gone when the wait has
  // ended (or this host with it).
  std::shared_ptr<SizeWait> sizeWait_;
  sigc::connection sizePoll_;
};

}  // namespace vistrel

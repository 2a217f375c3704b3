#pragma once

#include <gtkmm/accelgroup.h>
#include <gtkmm/window.h>

#include <vector>

namespace vistrel {

class Command;
class CommandSet;

// The commands' shortcuts on a window, through an accelerator group. A key
// runs the first enabled command with that shortcut (a toolbar command and
// its menu twin share one); while none is enabled the key goes on to the
// focused widget. A focused text field gets its own editing keys first, so
// Ctrl+C and Ctrl+V act in the field as in any other program.
class CommandShortcuts {
 public:
  CommandShortcuts(Gtk::Window& window, CommandSet& commands);
  ~CommandShortcuts();
  CommandShortcuts(const CommandShortcuts&) = delete;
  CommandShortcuts& operator=(const CommandShortcuts&) = delete;

  // What the key does: runs its first enabled command and returns true, or
  // returns false when the key has none.
  bool Activate(guint key, Gdk::ModifierType modifiers);

 private:
  struct Binding {
    guint key;
    Gdk::ModifierType modifiers;
    Command* command;
  };

  bool OnKeyPress(GdkEventKey* event);

  Gtk::Window& window_;
  Glib::RefPtr<Gtk::AccelGroup> group_;
  std::vector<Binding> bindings_;
  sigc::connection keyPress_;
};

}  // namespace vistrel

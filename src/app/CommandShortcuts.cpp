#include "app/CommandShortcuts.h"

#include <algorithm>

#include "app/CommandBinding.h"
#include "app/CommandSet.h"

namespace vistrel {

namespace {

gboolean OnAccelerator(GtkAccelGroup*, GObject*, guint key, GdkModifierType modifiers,
                       gpointer self) {
  return static_cast<CommandShortcuts*>(self)->Activate(key,
                                                        static_cast<Gdk::ModifierType>(modifiers));
}

bool IsTextField(Gtk::Widget* widget) {
  return widget && (GTK_IS_EDITABLE(widget->gobj()) || GTK_IS_TEXT_VIEW(widget->gobj()));
}

}  // namespace

CommandShortcuts::CommandShortcuts(Gtk::Window& window, CommandSet& commands)
    : window_(window), group_(Gtk::AccelGroup::create()) {
  for (const std::string& name : commands.commandNames()) {
    Command& command = commands.command(name);
    guint key = 0;
    Gdk::ModifierType modifiers;
    if (!ParseShortcut(command.shortcut(), key, modifiers)) continue;
    const bool known = std::any_of(bindings_.begin(), bindings_.end(), [&](const Binding& b) {
      return b.key == key && b.modifiers == modifiers;
    });
    bindings_.push_back({key, modifiers, &command});
    if (known) continue;
    // The group owns the closure; it calls back into this object, which
    // takes the group off the window before it goes.
    GClosure* closure = g_cclosure_new(reinterpret_cast<GCallback>(&OnAccelerator), this, nullptr);
    gtk_accel_group_connect(group_->gobj(), key, static_cast<GdkModifierType>(modifiers),
                            GTK_ACCEL_VISIBLE, closure);
  }
  window_.add_accel_group(group_);
  keyPress_ = window_.signal_key_press_event().connect(
      [this](GdkEventKey* event) { return OnKeyPress(event); }, false);
}

CommandShortcuts::~CommandShortcuts() {
  keyPress_.disconnect();
  window_.remove_accel_group(group_);
}

bool CommandShortcuts::Activate(guint key, Gdk::ModifierType modifiers) {
  for (const Binding& binding : bindings_) {
    if (binding.key != key || binding.modifiers != modifiers) continue;
    if (!binding.command->enabled()) continue;
    binding.command->Execute();
    return true;
  }
  return false;
}

bool CommandShortcuts::OnKeyPress(GdkEventKey* event) {
  // The window would try its accelerators before the focused widget; a text
  // field's editing keys come first here. A key the field does not take
  // goes on to the accelerators.
  if ((event->state & GDK_CONTROL_MASK) == 0 || !IsTextField(window_.get_focus())) return false;
  return gtk_window_propagate_key_event(window_.gobj(), event);
}

}  // namespace vistrel

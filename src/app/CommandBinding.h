#pragma once

#include <gdkmm/types.h>

#include <functional>
#include <string>

#include "app/Command.h"

namespace Gtk {
class Button;
class MenuItem;
class ToggleButton;
class ToolButton;
class ToggleToolButton;
class Widget;
}  // namespace Gtk

namespace vistrel {

// Shows a command's long hint while the pointer is over a bound widget.
using HintSink = std::function<void(const std::string&)>;

// Binds widgets to commands: the widget follows the command's caption, hint,
// image, enabled, visible and checked state, and a click executes it. The
// widgets must live as long as the commands (both live until the end).
void BindToolButton(Gtk::ToolButton& button, Command& command, const HintSink& hints);
void BindToggleToolButton(Gtk::ToggleToolButton& button, Command& command, const HintSink& hints);
void BindTaskItem(Gtk::Button& button, Command& command, const HintSink& hints);
// A task-pane item of a command with a checked state: pressed while checked.
void BindTaskToggle(Gtk::ToggleButton& button, Command& command, const HintSink& hints);
// The item shows the command's picture, caption and shortcut.
void BindMenuItem(Gtk::MenuItem& item, Command& command, const HintSink& hints);

// A command's shortcut ("<Control>n") as key and modifiers; false for none.
bool ParseShortcut(const std::string& shortcut, guint& key, Gdk::ModifierType& modifiers);

}  // namespace vistrel

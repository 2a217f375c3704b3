#pragma once

#include <string>

namespace Gtk {
class ToolButton;
class Widget;
class Window;
}  // namespace Gtk

namespace vistrel {

// Gives a widget the name that screen readers and AT-SPI clients see; "&"
// accelerator marks are dropped.
void SetAccessibleName(Gtk::Widget& widget, const std::string& text);
// Names a toolbar button that shows only its image, and the button inside it
// that screen readers reach, by the text given (its tooltip).
void SetToolButtonName(Gtk::ToolButton& button, const std::string& text);
// A message box with its title, known by that title: GTK would name it by
// its kind, in English.
void SetMessageBoxTitle(Gtk::Window& box, const std::string& title);

}  // namespace vistrel

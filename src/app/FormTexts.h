#pragma once

#include <string>

#include "app/StringTable.h"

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
// A caption with "&" marking the accelerator, as a widget with mnemonic shows it.
void SetMnemonicLabel(Gtk::Widget& widget, const std::string& caption);

// Applies "widget.property=text" entries to the widgets below root, found by
// their widget name (root itself included). Properties: Caption (title,
// label or button text) and Hint ("tooltip|status text"; the tooltip shows the
// part before "|"). Unknown widgets are skipped.
void ApplyFormTexts(Gtk::Widget& root, const FormTexts& texts);

// Applies the current texts of a window's group ("TForm1") to the widgets
// below root; a group the language module has no texts for changes nothing.
void ApplyWindowTexts(const Localization& localization, const std::string& group,
                      Gtk::Widget& root);

}  // namespace vistrel

#pragma once

#include <string>

#include "app/StringTable.h"

namespace Gtk {
class Widget;
}  // namespace Gtk

namespace vistrel {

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

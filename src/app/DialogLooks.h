#pragma once

namespace Gtk {
class FileChooserDialog;
}

namespace vistrel {

// Hides every tooltip on screen. A dialog that opens while the pointer
// rests on a button would otherwise keep that button's tooltip over it.
void HideTooltips();

// Gives a file chooser a size that fits beside the main window; left alone,
// it opens at the size the toolkit remembers or works out from its font,
// which can fill the screen.
void FitFileChooser(Gtk::FileChooserDialog& dialog);

}  // namespace vistrel

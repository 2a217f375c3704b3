#pragma once

#include <string>

typedef struct _WebKitSettings WebKitSettings;

namespace vistrel {

// The font configuration pages are drawn with: the families that pages
// name most (Arial, Helvetica, Times New Roman, Georgia, Verdana, Courier
// New and friends) and the generic ones end on the metric-compatible fonts
// a browser ends on, so that text wraps as it wraps there. Built on the
// system's configuration, which it includes after its own rules.
std::string PageFontConfig();

// Makes the engine use PageFontConfig for the pages it draws (its web
// processes read FONTCONFIG_FILE when they start), unless whoever started
// the program chose a configuration of their own. It changes the
// environment, which no other thread may read meanwhile: call it at the
// start of the process, before the toolkit starts threads.
void PreparePageFonts();

// Gives a page that names no font the serif default, as browsers do.
void UsePageFonts(WebKitSettings* settings);

}  // namespace vistrel

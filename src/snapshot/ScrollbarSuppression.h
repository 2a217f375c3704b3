#pragma once

#include "base/Result.h"
#include "browser/BrowserEngine.h"

namespace vistrel {

class Settings;

// Hides the page's scrollbars for a capture through the inline overflow
// styles of the root element and the body, unless ShowScrollBars is on (read
// at every call). All four values are read into the slots before any is set
// to "hidden"; a document without root element or body fails before anything
// has changed.
void HideScrollbars(BrowserEngine& browser, Settings& options, OverflowStyles& savedOverflow,
                    Completion<void> done);

// Writes the four slots back; repeating it changes nothing more.
void RestoreScrollbars(BrowserEngine& browser, Settings& options,
                       const OverflowStyles& savedOverflow, Completion<void> done);

}  // namespace vistrel

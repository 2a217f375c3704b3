/*
 * Decides whether a capture hides scrollbars, and switches the engine to classic ones for an
 * object's lifetime.
 */
#include "snapshot/ScrollbarSuppression.h"

#include <utility>

#include "settings/Settings.h"

namespace vistrel {

bool HidesScrollbars(Settings& options) { return !options.GetShowScrollBars(); }

OverflowStyles HiddenOverflow() { return {"hidden", "hidden", "hidden", "hidden"}; }

ClassicScrollbars::ClassicScrollbars(BrowserEngine& browser) : browser_(&browser) {
  browser_->SetClassicScrollbars(true);
}

void ClassicScrollbars::End() {
  // Nulling the pointer first makes a second End, such as the destructor's, do nothing.
  if (BrowserEngine* browser = std::exchange(browser_, nullptr))
    browser->SetClassicScrollbars(false);
}

}  // namespace vistrel

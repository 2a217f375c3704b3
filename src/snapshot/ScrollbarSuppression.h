#pragma once

#include "browser/BrowserEngine.h"

namespace vistrel {

class Settings;

// A capture hides the page's scrollbars through the inline overflow styles
// of the root element and the body, unless ShowScrollBars is on (read at
// every call). It reads all four values before it sets any of them to
// "hidden", and writes the values read back afterwards; a document without
// root element or body fails the read, before anything has changed.
bool HidesScrollbars(Settings& options);

// The four overflow styles that hide both scrollbars.
OverflowStyles HiddenOverflow();

// Classic scrollbars from its making until End or its end, whichever comes
// first. The setting is the whole toolkit's, so it must go back however a
// capture ends, an abandoned one too.
class ClassicScrollbars {
 public:
  explicit ClassicScrollbars(BrowserEngine& browser);
  ~ClassicScrollbars() { End(); }
  ClassicScrollbars(const ClassicScrollbars&) = delete;
  ClassicScrollbars& operator=(const ClassicScrollbars&) = delete;

  void End();

 private:
  BrowserEngine* browser_;  // null once ended
};

}  // namespace vistrel

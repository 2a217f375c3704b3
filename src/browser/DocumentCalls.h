#pragma once

#include "base/Result.h"
#include "browser/OverflowStyles.h"
#include "browser/ScriptCaller.h"
#include "browser/ViewSize.h"

namespace vistrel {

// The questions and changes a capture sends the page's document, each a
// page function with its arguments and the reading of its answer. As the
// BrowserEngine methods of the same names.
class DocumentCalls {
 public:
  explicit DocumentCalls(ScriptCaller& caller) : caller_(caller) {}

  void MeasureScroll(Completion<ViewSize> done);
  void ReadOverflow(Completion<OverflowStyles> done);
  void WriteOverflow(const OverflowStyles& styles, Completion<void> done);
  void ScrollPass(int maxHeight, unsigned waitMs, Completion<void> done);
  void ScrollForStrip(int top, bool hideFloating, Completion<int> done);
  void RestoreFloating(Completion<void> done);
  void HasElement(const std::string& selector, Completion<bool> done);

 private:
  ScriptCaller& caller_;
};

}  // namespace vistrel

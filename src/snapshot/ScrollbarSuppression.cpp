#include "snapshot/ScrollbarSuppression.h"

#include "settings/Settings.h"

namespace vistrel {

void HideScrollbars(BrowserEngine& browser, Settings& options, OverflowStyles& savedOverflow,
                    Completion<void> done) {
  if (options.GetShowScrollBars()) {
    done(Result<void>::Ok());
    return;
  }
  browser.ReadOverflow([&browser, &savedOverflow, done](Result<OverflowStyles> read) {
    if (!read.ok()) {
      done(Result<void>::Fail(read.error()));
      return;
    }
    savedOverflow = read.value();
    browser.WriteOverflow({"hidden", "hidden", "hidden", "hidden"}, done);
  });
}

void RestoreScrollbars(BrowserEngine& browser, Settings& options,
                       const OverflowStyles& savedOverflow, Completion<void> done) {
  if (options.GetShowScrollBars()) {
    done(Result<void>::Ok());
    return;
  }
  browser.WriteOverflow(savedOverflow, std::move(done));
}

}  // namespace vistrel

#include "app/OneShotCapture.h"

#include <glib.h>

#include <ostream>

#include "base/Error.h"
#include "base/ErrorGuard.h"
#include "browser/AddressNormalizer.h"
#include "settings/Settings.h"

namespace vistrel {

namespace {

std::string ErrorText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unbekannter Fehler";
  }
}

// The path as a script can use it wherever it runs: absolute, without a
// doubled separator.
std::string CleanPath(const std::string& path) {
  char* clean = g_canonicalize_filename(path.c_str(), nullptr);
  std::string text = clean;
  g_free(clean);
  return text;
}

}  // namespace

OneShotCapture::OneShotCapture(Settings& settings, std::ostream& out, std::ostream& err,
                               bool showProgress, unsigned loadLimitMs)
    : settings_(settings),
      out_(out),
      err_(err),
      showProgress_(showProgress),
      loadLimitMs_(loadLimitMs),
      browser_(PageLimits{static_cast<unsigned>(settings.GetPageMemoryLimit())}),
      loop_(Glib::MainLoop::create()) {
  // The engine reports a failed load of the page itself (not of its parts)
  // and then shows its error page, which must not be taken for the page.
  loadError_ = browser_.navigateError.connect(
      [this](const std::string&, const std::string&) { loadFailed_ = true; });
  loadPoll_.setOnTimer([this] { Attempt([this] { PollLoad(); }); });
}

OneShotCapture::~OneShotCapture() { loadError_.disconnect(); }

ExitStatus OneShotCapture::Run(const std::vector<std::string>& addresses) {
  addresses_ = addresses;
  current_ = 0;
  failures_ = 0;
  step_.Start(0, [this] { Attempt([this] { Begin(); }); });
  loop_->run();
  return failures_ == 0 ? ExitStatus::Success : ExitStatus::CaptureFailed;
}

void OneShotCapture::Begin() {
  if (current_ == addresses_.size()) {
    loop_->quit();
    return;
  }
  const std::string& given = addresses_[current_];
  if (showProgress_) {
    err_ << CaptureProgressText(current_ + 1, addresses_.size(), given) << std::flush;
  }
  const auto address = NormalizeAddress(given);
  if (!address) return Failed("keine Adresse");
  state_.ClearImages();
  loadFailed_ = false;
  deadline_ = g_get_monotonic_time() + gint64(loadLimitMs_) * 1000;
  requested_ = *address;
  browser_.Navigate(requested_);
  loadPoll_.setEnabled(true);
}

void OneShotCapture::PollLoad() {
  if (loadFailed_) {
    loadPoll_.setEnabled(false);
    return Failed("die Seite konnte nicht geladen werden");
  }
  if (browser_.readyState() == ReadyState::Complete) {
    loadPoll_.setEnabled(false);
    // An address the engine refuses outright (a port it keeps closed) ends
    // on the blank page without any error.
    if (browser_.LocationURL() == BrowserEngine::kHomeUrl &&
        requested_ != BrowserEngine::kHomeUrl) {
      return Failed("der Browser hat die Adresse nicht geladen");
    }
    return Capture();
  }
  if (g_get_monotonic_time() > deadline_) {
    loadPoll_.setEnabled(false);
    browser_.Stop();
    return Failed(FormatMessage("die Seite war nach %s Sekunden nicht geladen",
                                std::to_string(loadLimitMs_ / 1000)));
  }
}

void OneShotCapture::Capture() {
  snapshots_.CreateSnapshot([this](std::exception_ptr error) {
    if (error) return Failed(ErrorText(error));
    if (state_.thumbnailFile.empty()) return Failed("es wurde kein Vorschaubild geschrieben");
    out_ << CleanPath(state_.thumbnailFile) << '\n' << std::flush;
    Next();
  });
}

void OneShotCapture::Failed(const std::string& reason) {
  ++failures_;
  err_ << CaptureFailureText(addresses_[current_], reason) << std::flush;
  Next();
}

void OneShotCapture::Next() {
  ++current_;
  step_.Start(0, [this] { Attempt([this] { Begin(); }); });
}

void OneShotCapture::Attempt(const std::function<void()>& step) {
  try {
    step();
  } catch (...) {
    // Whatever stops one address stops only that one.
    loadPoll_.setEnabled(false);
    Failed(ErrorText(std::current_exception()));
  }
}

}  // namespace vistrel

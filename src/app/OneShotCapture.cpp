#include "app/OneShotCapture.h"

#include <glib.h>

#include <algorithm>
#include <ostream>

#include "app/CaptureReport.h"
#include "app/CaptureTexts.h"
#include "base/Error.h"
#include "base/ErrorGuard.h"
#include "settings/Settings.h"

namespace vistrel {

namespace {

// Nobody watches: each page is taken as soon as it is there.
constexpr CapturePacing kUnwatchedPacing{.queueMs = 50, .readyMs = 100};

// The path as a script can use it wherever it runs: absolute, without a
// doubled separator.
std::string CleanPath(const std::string& path) {
  char* clean = g_canonicalize_filename(path.c_str(), nullptr);
  std::string text = clean;
  g_free(clean);
  return text;
}

}  // namespace

OneShotCapture::OneShotCapture(Settings& settings, const Localization& texts, std::ostream& out,
                               std::ostream& err, bool showProgress, unsigned loadLimitMs,
                               OneShotChoices choices)
    : settings_(settings),
      texts_(texts),
      out_(out),
      err_(err),
      showProgress_(showProgress),
      loadLimitMs_(loadLimitMs),
      choices_(std::move(choices)),
      browser_(PageLimits{static_cast<unsigned>(settings.GetPageMemoryLimit())},
               settings.GetAcceleratedCompositing() ? Compositing::Accelerated : Compositing::Off),
      service_(browser_, snapshots_, state_, 1, kUnwatchedPacing),
      loop_(Glib::MainLoop::create()) {
  // The engine stops a load that takes longer, and the service fails it.
  browser_.setLoadTimeoutSource(
      [seconds = static_cast<int>(std::max(1u, loadLimitMs / 1000))] { return seconds; });
  service_.SetChangeListener([this] {
    if (!step_.pending()) step_.Start(0, [this] { Guard([this] { Look(); }); });
  });
}

OneShotCapture::~OneShotCapture() {
  service_.SetChangeListener(nullptr);
  if (ticket_ != kNoTicket) service_.Release(ticket_);
}

ExitStatus OneShotCapture::Run(const std::vector<std::string>& addresses) {
  addresses_ = addresses;
  current_ = 0;
  failures_ = 0;
  step_.Start(0, [this] { Guard([this] { Begin(); }); });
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
  startedUs_ = g_get_monotonic_time();
  // An address no page can be loaded from fails now, not after the load's
  // wait; file: stays, the one who runs this reads their own files.
  if (const auto scheme = RefusedScheme(given)) {
    Failed(FormatMessage(texts_.Text(StringId::CaptureSchemeRefused), *scheme));
    Next();
    return;
  }
  state_.ClearImages();
  ticket_ = service_.QueueAddress(given, choices_.options, {});
}

void OneShotCapture::Look() {
  const CaptureJob* job = service_.Job(ticket_);
  if (!job) return;
  const CaptureOutcome outcome = job->outcome;
  switch (outcome.status) {
    case CaptureStatus::Waiting:
      return;
    case CaptureStatus::Captured:
      // Answered once its files are written.
      if (!job->ended) return;
      if (job->file.empty()) {
        Failed(texts_.Text(StringId::CaptureNoFile), job);
      } else if (choices_.failOnPageError && outcome.pageStatus >= 400) {
        Failed(FormatMessage(texts_.Text(StringId::CapturePageError),
                             std::to_string(outcome.pageStatus)),
               job);
      } else if (choices_.json) {
        Report(job, std::nullopt);
      } else {
        out_ << CleanPath(job->file) << '\n' << std::flush;
      }
      break;
    case CaptureStatus::Unloadable:
    case CaptureStatus::Failed:
    case CaptureStatus::Dropped:
      // A failed capture is answered once the page is put back.
      if (outcome.status == CaptureStatus::Failed && !job->ended) return;
      Failed(CaptureProblemText(texts_, outcome, loadLimitMs_ / 1000), job);
      break;
  }
  Next();
}

void OneShotCapture::Failed(const std::string& reason, const CaptureJob* job) {
  ++failures_;
  err_ << CaptureFailureText(addresses_[current_], reason) << std::flush;
  Report(job, reason);
}

void OneShotCapture::Report(const CaptureJob* job, const std::optional<std::string>& error) {
  if (!choices_.json) return;
  CaptureReport report;
  report.address = addresses_[current_];
  report.ms = (g_get_monotonic_time() - startedUs_) / 1000;
  report.error = error;
  if (job) {
    report.finalAddress = job->outcome.pageAddress;
    report.pageStatus = job->outcome.pageStatus;
    if (!job->file.empty()) report.file = CleanPath(job->file);
    report.width = job->thumbnail.bitmap().width();
    report.height = job->thumbnail.bitmap().height();
  }
  out_ << JsonLine(report) << std::flush;
}

void OneShotCapture::Next() {
  service_.Release(std::exchange(ticket_, kNoTicket));
  ++current_;
  step_.Start(0, [this] { Guard([this] { Begin(); }); });
}

}  // namespace vistrel

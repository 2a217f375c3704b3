#include "app/OneShotCapture.h"

#include <glib.h>

#include <algorithm>
#include <ostream>

#include "app/CaptureReport.h"
#include "app/CaptureTexts.h"
#include "base/Error.h"
#include "base/ErrorGuard.h"
#include "settings/Settings.h"
#include "snapshot/SnapshotNaming.h"

namespace vistrel {

namespace {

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
                               std::ostream& err, bool showProgress, unsigned loadLimitMs, int jobs,
                               OneShotChoices choices)
    : settings_(settings),
      texts_(texts),
      out_(out),
      err_(err),
      showProgress_(showProgress),
      loadLimitMs_(loadLimitMs),
      jobs_(std::clamp(jobs, 1, CommandLine::kMostJobs)),
      choices_(std::move(choices)),
      loop_(Glib::MainLoop::create()) {}

OneShotCapture::~OneShotCapture() {
  if (!views_) return;
  views_->SetChangeListener(nullptr);
  views_->addressTaken.clear();
}

ExitStatus OneShotCapture::Run(const std::vector<std::string>& addresses) {
  addresses_.clear();
  for (const std::string& given : addresses) {
    Address address;
    address.given = given;
    addresses_.push_back(std::move(address));
  }
  next_ = 0;
  failures_ = 0;
  step_.Start(0, [this] { Guard([this] { Begin(); }); });
  loop_->run();
  return failures_ == 0 ? ExitStatus::Success : ExitStatus::CaptureFailed;
}

void OneShotCapture::Begin() {
  if (addresses_.empty()) {
    loop_->quit();
    return;
  }
  // An address no page can be loaded from fails at its turn, not after the
  // load's wait; file: stays, the one who runs this reads their own files.
  std::size_t loadable = 0;
  for (Address& address : addresses_) {
    address.refusedScheme = RefusedScheme(address.given);
    if (!address.refusedScheme) ++loadable;
  }
  // No more views than addresses: each costs a page process. Numbered
  // names follow the order the captures start in, so that order must be
  // the addresses'.
  const int jobs = NumbersCaptures(settings_) ? 1 : jobs_;
  const int views = static_cast<int>(std::clamp<std::size_t>(loadable, 1, jobs));
  ServiceViewSetup setup;
  setup.limits = PageLimits{static_cast<unsigned>(settings_.GetPageMemoryLimit())};
  setup.compositing =
      settings_.GetAcceleratedCompositing() ? Compositing::Accelerated : Compositing::Off;
  // The engine stops a load that takes longer, and the view fails it.
  setup.loadTimeoutSeconds = [seconds = static_cast<int>(std::max(1u, loadLimitMs_ / 1000))] {
    return seconds;
  };
  views_ = std::make_unique<ServiceViewPool>(settings_, views, std::move(setup));
  views_->SetChangeListener([this] {
    if (!step_.pending()) step_.Start(0, [this] { Guard([this] { Look(); }); });
  });
  views_->addressTaken.connect([this](CaptureTicket ticket) {
    for (std::size_t i = 0; i < addresses_.size(); ++i) {
      if (addresses_[i].ticket != ticket) continue;
      addresses_[i].startedUs = g_get_monotonic_time();
      if (showProgress_) {
        err_ << CaptureProgressText(i + 1, addresses_.size(), addresses_[i].given) << std::flush;
      }
    }
  });
  for (Address& address : addresses_) {
    if (address.refusedScheme) continue;
    address.ticket = views_->QueueAddress(address.given, choices_.options, {});
  }
  // Refused addresses at the head are answered without waiting for a view.
  Look();
}

bool OneShotCapture::Settled(const CaptureJob& job) {
  switch (job.outcome.status) {
    case CaptureStatus::Waiting:
      return false;
    case CaptureStatus::Captured:
    case CaptureStatus::Failed:
      return job.ended;
    case CaptureStatus::Unloadable:
    case CaptureStatus::Dropped:
      return true;
  }
  return false;
}

void OneShotCapture::Look() {
  // Each answer's time is taken when it comes, though it is written in the
  // order of the addresses.
  const gint64 now = g_get_monotonic_time();
  for (std::size_t i = next_; i < addresses_.size(); ++i) {
    Address& address = addresses_[i];
    if (address.endedUs != 0 || address.ticket == kNoTicket) continue;
    const CaptureJob* job = views_->Job(address.ticket);
    if (job && Settled(*job)) address.endedUs = now;
  }
  while (next_ < addresses_.size() && Answered(addresses_[next_])) {
    if (addresses_[next_].ticket != kNoTicket) views_->Release(addresses_[next_].ticket);
    ++next_;
  }
  if (next_ == addresses_.size()) loop_->quit();
}

bool OneShotCapture::Answered(Address& address) {
  if (address.refusedScheme) {
    if (showProgress_) {
      const std::size_t index = static_cast<std::size_t>(&address - addresses_.data());
      err_ << CaptureProgressText(index + 1, addresses_.size(), address.given) << std::flush;
    }
    address.startedUs = address.endedUs = g_get_monotonic_time();
    Failed(address,
           FormatMessage(texts_.Text(StringId::CaptureSchemeRefused), *address.refusedScheme));
    return true;
  }
  const CaptureJob* job = views_->Job(address.ticket);
  if (!job || !Settled(*job)) return false;
  const CaptureOutcome outcome = job->outcome;
  if (outcome.status == CaptureStatus::Captured) {
    if (job->file.empty()) {
      Failed(address, texts_.Text(StringId::CaptureNoFile), job);
    } else if (choices_.failOnPageError && outcome.pageStatus >= 400) {
      Failed(address,
             FormatMessage(texts_.Text(StringId::CapturePageError),
                           std::to_string(outcome.pageStatus)),
             job);
    } else if (choices_.json) {
      Report(address, job, std::nullopt);
    } else {
      out_ << CleanPath(job->file) << '\n' << std::flush;
    }
    return true;
  }
  Failed(address, CaptureProblemText(texts_, outcome, loadLimitMs_ / 1000), job);
  return true;
}

void OneShotCapture::Failed(const Address& address, const std::string& reason,
                            const CaptureJob* job) {
  ++failures_;
  err_ << CaptureFailureText(address.given, reason) << std::flush;
  Report(address, job, reason);
}

void OneShotCapture::Report(const Address& address, const CaptureJob* job,
                            const std::optional<std::string>& error) {
  if (!choices_.json) return;
  CaptureReport report;
  report.address = address.given;
  if (address.startedUs != 0 && address.endedUs >= address.startedUs) {
    report.ms = (address.endedUs - address.startedUs) / 1000;
  }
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

}  // namespace vistrel

/*
 * Captures a list of addresses through a pool of views inside its own main loop, writing file
 * paths to one stream and progress and failures to another. Run schedules a first step that opens
 * the pool and takes a ticket for each address; from then on, changes in the pool schedule a look
 * at the answers. Answers are reported in the order given, and the loop quits after the last one.
 */
#include "app/OneShotCapture.h"

#include <glib.h>

#include <algorithm>
#include <ostream>

#include "app/CaptureTexts.h"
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
                               std::ostream& err, bool showProgress, unsigned loadLimitMs, int jobs)
    : settings_(settings),
      texts_(texts),
      out_(out),
      err_(err),
      showProgress_(showProgress),
      loadLimitMs_(loadLimitMs),
      jobs_(std::clamp(jobs, 1, CommandLine::kMostJobs)),
      loop_(Glib::MainLoop::create()) {}

// The pool's listener and signal handler capture this object, so both are detached before its
// members go.
OneShotCapture::~OneShotCapture() {
  if (!views_) return;
  views_->SetChangeListener(nullptr);
  views_->addressTaken.clear();
}

ExitStatus OneShotCapture::Run(const std::vector<std::string>& addresses) {
  addresses_.clear();
  for (const std::string& given : addresses) addresses_.push_back({given, kNoTicket});
  next_ = 0;
  failures_ = 0;
  // Begin has to run inside the loop: a quit() made before run() would be lost, and an empty list
  // would never return.
  step_.Start(0, [this] { Guard([this] { Begin(); }); });
  loop_->run();
  return failures_ == 0 ? ExitStatus::Success : ExitStatus::CaptureFailed;
}

void OneShotCapture::Begin() {
  if (addresses_.empty()) {
    loop_->quit();
    return;
  }
  // No more views than addresses: each costs a page process. Numbered
  // names follow the order the captures start in, so that order must be
  // the addresses'.
  const int jobs = NumbersCaptures(settings_) ? 1 : jobs_;
  // At least one, as an empty list has already returned; a jobs_ of 4 with 3 addresses gives 3
  // views.
  const int views = static_cast<int>(std::min<std::size_t>(jobs, addresses_.size()));
  ServiceViewSetup setup;
  setup.limits = PageLimits{static_cast<unsigned>(settings_.GetPageMemoryLimit())};
  setup.compositing =
      settings_.GetAcceleratedCompositing() ? Compositing::Accelerated : Compositing::Off;
  // The engine stops a load that takes longer, and the view fails it.
  setup.loadTimeoutSeconds = [seconds = static_cast<int>(std::max(1u, loadLimitMs_ / 1000))] {
    // Whole seconds, rounded down but never below one: 2500 ms gives 2, 400 ms gives 1.
    return seconds;
  };
  views_ = std::make_unique<ServiceViewPool>(settings_, views, std::move(setup));
  views_->SetChangeListener([this] {
    // Changes that arrive while a step is pending share its one Look.
    if (!step_.pending()) step_.Start(0, [this] { Guard([this] { Look(); }); });
  });
  views_->addressTaken.connect([this](CaptureTicket ticket) {
    if (!showProgress_) return;
    for (std::size_t i = 0; i < addresses_.size(); ++i) {
      if (addresses_[i].ticket != ticket) continue;
      err_ << CaptureProgressText(i + 1, addresses_.size(), addresses_[i].given) << std::flush;
    }
  });
  for (Address& address : addresses_) address.ticket = views_->QueueAddress(address.given, {});
}

void OneShotCapture::Look() {
  // Stops at the first unanswered address, so a second one that finishes early waits for the
  // first.
  while (next_ < addresses_.size() && Answered(addresses_[next_])) {
    views_->Release(addresses_[next_].ticket);
    ++next_;
  }
  if (next_ == addresses_.size()) loop_->quit();
}

// Prints the result as well as testing for it, so after true the caller must move on, or the
// address would be reported twice.
bool OneShotCapture::Answered(const Address& address) {
  const CaptureJob* job = views_->Job(address.ticket);
  if (!job) return false;
  const CaptureOutcome outcome = job->outcome;
  switch (outcome.status) {
    case CaptureStatus::Waiting:
      return false;
    case CaptureStatus::Captured:
      // Answered once its files are written.
      if (!job->ended) return false;
      if (job->file.empty()) {
        Failed(address.given, texts_.Text(StringId::CaptureNoFile));
      } else {
        out_ << CleanPath(job->file) << '\n' << std::flush;
      }
      return true;
    case CaptureStatus::Unloadable:
    case CaptureStatus::Failed:
    case CaptureStatus::Dropped:
      // A failed capture is answered once the page is put back.
      if (outcome.status == CaptureStatus::Failed && !job->ended) return false;
      Failed(address.given, CaptureProblemText(texts_, outcome, loadLimitMs_ / 1000));
      return true;
  }
  return false;
}

void OneShotCapture::Failed(const std::string& address, const std::string& reason) {
  // One failure is enough for Run to return CaptureFailed, but the remaining addresses are still
  // captured.
  ++failures_;
  err_ << CaptureFailureText(address, reason) << std::flush;
}

}  // namespace vistrel

#include "snapshot/ServiceViewPool.h"

#include <gtk/gtk.h>

#include <algorithm>

#include "base/Error.h"
#include "base/ErrorGuard.h"
#include "base/Log.h"
#include "browser/CaptureFailure.h"
#include "image/SaveByImageType.h"

namespace vistrel {

ServiceViewPool::ServiceViewPool(Settings& settings, int views, ServiceViewSetup setup) {
  for (int i = 0; i < views; ++i) {
    ServiceViewOwner& owner = *this;
    views_.push_back(std::make_unique<ServiceView>(settings, setup, owner));
  }
}

ServiceViewPool::~ServiceViewPool() {
  dispatch_.Cancel();
  views_.clear();
  PutSchemeBack();
}

void ServiceViewPool::setFiles(CaptureFiles files) {
  for (const auto& view : views_) view->setFiles(files);
}

CaptureTicket ServiceViewPool::QueueAddress(const std::string& url, const CaptureOptions& options,
                                            std::function<bool()> gone) {
  const CaptureTicket ticket = nextTicket_++;
  CaptureJob job;
  job.address = url;
  job.gone = std::move(gone);
  job.options = options;
  jobs_.emplace(ticket, std::move(job));
  pending_.push_back({url, ticket, false});
  // From the loop: the caller has its ticket before any view moves.
  if (!dispatch_.pending()) dispatch_.Start(0, [this] { Guard([this] { Dispatch(); }); });
  return ticket;
}

void ServiceViewPool::Dispatch() {
  for (const auto& view : views_) {
    if (!view->Free()) continue;
    while (!pending_.empty()) {
      const QueuedAddress next = std::move(pending_.front());
      pending_.pop_front();
      CaptureJob* job = Find(next.ticket);
      if (!job || (job->gone && job->gone())) {
        Log("Dropped, nobody waits: " + next.address, 4);
        Settle(next.ticket, CaptureStatus::Dropped, CaptureProblem::None, {});
        continue;
      }
      if (!UseScheme(job->options.colorScheme)) {
        // Its turn comes when the captures of the other scheme have ended.
        pending_.push_front(next);
        return;
      }
      job->navigations = 1;
      view->Take(next.ticket, next.address, job->options);
      addressTaken.emit(next.ticket);
      break;
    }
    if (pending_.empty()) return;
  }
}

bool ServiceViewPool::UseScheme(std::optional<ColorScheme> scheme) {
  const bool working =
      std::any_of(views_.begin(), views_.end(), [](const auto& view) { return !view->Free(); });
  if (working && scheme != scheme_) return false;
  scheme_ = scheme;
  GtkSettings* toolkit = gtk_settings_get_default();
  if (!toolkit) return true;
  if (scheme) {
    if (!savedDark_) {
      gboolean dark = FALSE;
      g_object_get(toolkit, "gtk-application-prefer-dark-theme", &dark, nullptr);
      savedDark_ = dark != FALSE;
    }
    g_object_set(toolkit, "gtk-application-prefer-dark-theme",
                 *scheme == ColorScheme::Dark ? TRUE : FALSE, nullptr);
  } else {
    PutSchemeBack();
  }
  return true;
}

void ServiceViewPool::PutSchemeBack() {
  if (!savedDark_) return;
  if (GtkSettings* toolkit = gtk_settings_get_default()) {
    g_object_set(toolkit, "gtk-application-prefer-dark-theme", *savedDark_ ? TRUE : FALSE, nullptr);
  }
  savedDark_.reset();
}

SnapshotHost::Load ServiceViewPool::CurrentLoad() const {
  Load load;
  load.views = views_.size();
  load.busy = static_cast<std::size_t>(
      std::count_if(views_.begin(), views_.end(), [](const auto& view) { return !view->Free(); }));
  return load;
}

CaptureOutcome ServiceViewPool::Outcome(CaptureTicket ticket) const {
  const CaptureJob* job = Job(ticket);
  return job ? job->outcome : CaptureOutcome{};
}

const CaptureJob* ServiceViewPool::Job(CaptureTicket ticket) const {
  const auto found = jobs_.find(ticket);
  return found == jobs_.end() ? nullptr : &found->second;
}

CaptureJob* ServiceViewPool::Find(CaptureTicket ticket) {
  const auto found = jobs_.find(ticket);
  return found == jobs_.end() ? nullptr : &found->second;
}

std::vector<std::uint8_t> ServiceViewPool::EncodeThumbnail(CaptureTicket ticket) const {
  const CaptureJob* job = Job(ticket);
  if (!job || job->thumbnail.empty()) throw Error("Kein Vorschaubild für diese Adresse");
  const CaptureOptions& options = job->options;
  if (!options.imageType && !options.quality) return job->thumbnail.encode();
  return EncodeByImageType(job->thumbnail.bitmap(), options.imageType.value_or(1),
                           options.quality.value_or(job->thumbnail.quality()));
}

void ServiceViewPool::Release(CaptureTicket ticket) { jobs_.erase(ticket); }

void ServiceViewPool::Changed() {
  if (changed_) changed_();
}

void ServiceViewPool::Settle(CaptureTicket ticket, CaptureStatus status, CaptureProblem problem,
                             const std::string& reason) {
  CaptureJob* job = Find(ticket);
  if (!job || job->outcome.status != CaptureStatus::Waiting) return;
  job->outcome = CaptureOutcome{status, reason, problem};
  Changed();
}

void ServiceViewPool::KeepThumbnail(CaptureTicket ticket, const JpegImage& thumbnail,
                                    const PageFacts& page) {
  CaptureJob* job = Find(ticket);
  if (!job || job->outcome.status != CaptureStatus::Waiting || thumbnail.empty()) return;
  job->thumbnail = thumbnail;
  job->outcome = CaptureOutcome{CaptureStatus::Captured, {}, CaptureProblem::None};
  job->outcome.pageStatus = page.status;
  job->outcome.pageAddress = page.address;
  Changed();
}

void ServiceViewPool::CaptureEnded(CaptureTicket ticket, std::exception_ptr error,
                                   const std::string& file, const std::string& noThumbnail) {
  CaptureJob* job = Find(ticket);
  if (!job) return;
  job->ended = true;
  job->file = file;
  if (error) {
    Settle(ticket, CaptureStatus::Failed, ProblemOf(error), ErrorText(error));
  } else {
    // Whoever waits learns why, as the log said it.
    Settle(ticket, CaptureStatus::Failed, CaptureProblem::NoThumbnail,
           noThumbnail.empty() ? "Die Aufnahme hat kein Vorschaubild ergeben" : noThumbnail);
  }
  // Settled now or when its thumbnail was made, it has ended in any case.
  Changed();
}

void ServiceViewPool::LoadFailed(const std::string& url, CaptureProblem problem,
                                 const std::string& reason) {
  loadFailed.emit(url, problem, reason);
}

void ServiceViewPool::ViewFree() {
  const bool working =
      std::any_of(views_.begin(), views_.end(), [](const auto& view) { return !view->Free(); });
  if (!working) {
    scheme_.reset();
    PutSchemeBack();
  }
  if (!pending_.empty() && !dispatch_.pending()) {
    dispatch_.Start(0, [this] { Guard([this] { Dispatch(); }); });
  }
}

}  // namespace vistrel

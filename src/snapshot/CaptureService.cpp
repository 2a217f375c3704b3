#include "snapshot/CaptureService.h"

#include <gtk/gtk.h>

#include <utility>

#include "base/Error.h"
#include "base/ErrorGuard.h"
#include "base/Log.h"
#include "browser/AddressNormalizer.h"
#include "browser/BrowserEngine.h"
#include "image/SaveByImageType.h"
#include "snapshot/CaptureState.h"
#include "snapshot/CaptureView.h"
#include "snapshot/SnapshotEngine.h"

namespace vistrel {

CaptureService::CaptureService(BrowserEngine& browser, SnapshotEngine& snapshots,
                               CaptureState& state, unsigned timerSpeedup, CapturePacing pacing)
    : browser_(browser), snapshots_(snapshots), state_(state), queue_(*this, timerSpeedup, pacing) {
  ConnectBrowser();
  // A waiting request is answered as soon as its thumbnail is there.
  snapshots_.setThumbnailListener([this] {
    queue_.ThumbnailMade();
    TellOfChange();
  });
}

CaptureService::~CaptureService() {
  // The engine outlives the service: a capture still running must not call it.
  snapshots_.setThumbnailListener(nullptr);
  queue_.Stop();
}

void CaptureService::ConnectBrowser() {
  // The browser outlives the service, so each connection ends with it.
  auto guarded = [this](auto handler) {
    return sigc::track_obj([handler](auto... args) { Guard([&] { handler(args...); }); }, *this);
  };
  BrowserEngine& b = browser_;
  b.beforeNavigate.connect(guarded([this](const std::string& url) { OnBeforeNavigate(url); }));
  b.navigateComplete.connect(guarded([this](const std::string&) { queue_.LoadCommitted(); }));
  b.navigateError.connect(guarded([this](const std::string& url, const std::string& reason,
                                         LoadFailure kind) {
    if (kind == LoadFailure::ProcessEnded) {
      EndProcess(url, reason);
      return;
    }
    FailLoad(url,
             kind == LoadFailure::Download ? CaptureProblem::Download : CaptureProblem::LoadFailed,
             reason);
  }));
  b.loadStarted.connect(guarded([this](const std::string& url) { queue_.LoadStarted(url); }));
  // The engine reports completion as the end of the progress.
  b.progressChange.connect(guarded([this](int, int) { TellOfChange(); }));
  // A page whose process ended left nothing to capture.
  b.processEnded.connect(
      guarded([this](const std::string&) { queue_.readyTimer().setEnabled(false); }));
  // A page stopped for taking too long ends like a failed navigation.
  b.loadTimedOut.connect(guarded([this](const std::string&) {
    queue_.LoadTimedOut();
    TellOfChange();
  }));
}

void CaptureService::OnBeforeNavigate(const std::string& url) {
  queue_.NavigationStarting(url);
  if (url != "about:blank") queue_.readyTimer().setEnabled(true);
}

void CaptureService::FailLoad(const std::string& url, CaptureProblem problem,
                              const std::string& reason) {
  Log("WebBrowser1NavigateError: " + url, 4);
  // The engine's error page (or the page before a refused download) is
  // never taken for the address; whoever waits for it learns why.
  loadFailed.emit(url, problem, reason);
  queue_.NavigationFailed(problem, reason);
  TellOfChange();
}

void CaptureService::EndProcess(const std::string& url, const std::string& reason) {
  Log("WebBrowser1NavigateError: " + url, 4);
  // Told only when it failed a page: an address whose load the end merely
  // cut short is asked for again.
  if (queue_.ProcessEnded(CaptureProblem::LoadFailed, reason)) {
    loadFailed.emit(url, CaptureProblem::LoadFailed, reason);
  }
  TellOfChange();
}

void CaptureService::PageNotLoaded(const std::string& address) {
  loadFailed.emit(address, CaptureProblem::NotLoaded, {});
}

void CaptureService::NavigateTo(const std::string& text) {
  const auto address = NormalizeAddress(text);
  if (!address) {
    // Nothing to load: this ends like a failed navigation, so a queued
    // capture never waits for a page that cannot come.
    FailLoad(text, CaptureProblem::NoAddress, "keine Adresse");
    return;
  }
  browser_.Navigate(*address);
}

void CaptureService::Reset() {
  queue_.Clear();
  state_.ClearImages();
  browser_.Navigate("about:blank");
}

void CaptureService::TellOfChange() {
  if (changed_) changed_();
}

// ---- what the HTTP service asks ----------------------------------------------

void CaptureService::EmptyImages() { state_.ClearImages(); }
CaptureTicket CaptureService::QueueAddress(const std::string& url, const CaptureOptions& options,
                                           std::function<bool()> gone) {
  return queue_.Append(url, std::move(gone), options);
}

SnapshotHost::Load CaptureService::CurrentLoad() const {
  Load load;
  load.views = 1;
  load.busy = queue_.busy() || snapshots_.Capturing() ? 1 : 0;
  return load;
}
ReadyState CaptureService::PageReadyState() const { return browser_.readyState(); }

CaptureOutcome CaptureService::Outcome(CaptureTicket ticket) const {
  return queue_.Outcome(ticket);
}

std::vector<std::uint8_t> CaptureService::EncodeThumbnail(CaptureTicket ticket) const {
  const CaptureJob* job = queue_.Job(ticket);
  if (!job || job->thumbnail.empty()) throw Error("Kein Vorschaubild für diese Adresse");
  const CaptureOptions& options = job->options;
  if (!options.imageType && !options.quality) return job->thumbnail.encode();
  return EncodeByImageType(job->thumbnail.bitmap(), options.imageType.value_or(1),
                           options.quality.value_or(job->thumbnail.quality()));
}

void CaptureService::ClearBusy() { queue_.setBusy(false); }
void CaptureService::Release(CaptureTicket ticket) { queue_.Release(ticket); }

void CaptureService::SetChangeListener(std::function<void()> changed) {
  changed_ = std::move(changed);
}

// ---- what the queue asks ------------------------------------------------------

ReadyState CaptureService::PageReadyState() { return browser_.readyState(); }
std::string CaptureService::LocationURL() { return browser_.LocationURL(); }
std::string CaptureService::LocationName() { return browser_.LocationName(); }
void CaptureService::Navigate(const std::string& address) { NavigateTo(address); }

void CaptureService::SetAddressText(const std::string& text) {
  if (view_) view_->SetAddressText(text);
}

void CaptureService::SetCaption(const std::string& caption) {
  if (view_) view_->SetCaption(caption);
}

void CaptureService::ShowCaptureStarting() {
  if (view_) view_->ShowCaptureStarting();
}

void CaptureService::SetSnapshotEnabled(bool enabled) {
  if (view_) view_->SetSnapshotEnabled(enabled);
}

bool CaptureService::Capturing() { return snapshots_.Capturing(); }

void CaptureService::CreateSnapshot(std::function<void(std::exception_ptr)> done) {
  // Whatever the thumbnail holds now is another capture's; afterwards it
  // holds this one's or nothing.
  state_.thumbnail.clear();
  state_.thumbnailFile.clear();
  state_.thumbnailFailure.clear();
  const CaptureJob* job = queue_.CapturingJob();
  const CaptureOptions options = job ? job->options : CaptureOptions{};
  const CaptureFiles files = job && !job->fromBatch ? requestFiles_ : CaptureFiles::Written;
  snapshots_.CreateSnapshot(
      options,
      [this, done = std::move(done)](std::exception_ptr error) {
        done(error);
        TellOfChange();
      },
      files);
}

const JpegImage& CaptureService::Thumbnail() { return state_.thumbnail; }

PageFacts CaptureService::LoadedPage() {
  const BrowserEngine::MainResponse response = browser_.PageResponse();
  return {response.status, response.address};
}

void CaptureService::UseLoadOptions(const CaptureOptions& options) {
  browser_.SetUserAgent(options.userAgent.value_or(""));
  // The page's colour scheme follows the toolkit's dark preference, which
  // every view shares: it is changed for the capture and put back after it.
  GtkSettings* toolkit = gtk_settings_get_default();
  if (!toolkit) return;
  if (options.colorScheme) {
    gboolean dark = FALSE;
    g_object_get(toolkit, "gtk-application-prefer-dark-theme", &dark, nullptr);
    if (!savedDark_) savedDark_ = dark != FALSE;
    g_object_set(toolkit, "gtk-application-prefer-dark-theme",
                 *options.colorScheme == ColorScheme::Dark ? TRUE : FALSE, nullptr);
  } else if (savedDark_) {
    g_object_set(toolkit, "gtk-application-prefer-dark-theme", *savedDark_ ? TRUE : FALSE, nullptr);
    savedDark_.reset();
  }
}
std::string CaptureService::ThumbnailFile() { return state_.thumbnailFile; }
std::string CaptureService::ThumbnailFailure() { return state_.thumbnailFailure; }

std::vector<std::string> CaptureService::BatchLines() {
  return view_ ? view_->BatchLines() : std::vector<std::string>{};
}

void CaptureService::FlipPager() {
  if (view_) view_->FlipPager();
}

}  // namespace vistrel

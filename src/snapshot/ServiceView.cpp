#include "snapshot/ServiceView.h"

#include "base/ErrorGuard.h"
#include "base/Log.h"
#include "browser/AddressNormalizer.h"
#include "browser/CaptureFailure.h"
#include "settings/Settings.h"
#include "snapshot/ScrollbarSuppression.h"

namespace vistrel {

namespace {

constexpr const char* kBlank = "about:blank";

}  // namespace

ServiceView::ServiceView(Settings& settings, const ServiceViewSetup& setup, ServiceViewOwner& owner)
    : settings_(settings),
      owner_(owner),
      browser_(setup.limits, setup.compositing, setup.fence),
      snapshots_(browser_, settings, state_, setup.timings, ViewPlacement::Standing) {
  if (setup.loadTimeoutSeconds) browser_.setLoadTimeoutSource(setup.loadTimeoutSeconds);
  Connect();
  snapshots_.setThumbnailListener([this] {
    if (ticket_ != kNoTicket) owner_.KeepThumbnail(ticket_, state_.thumbnail);
  });
  // Made offscreen at the capture size. Every capture sizes it again and
  // fails there with its reason, so a failure here is only logged.
  browser_.MoveOffscreen(settings_.GetBrowserWidth(), settings_.GetBrowserHeight(),
                         [](Result<void> moved) {
                           if (!moved.ok()) Log("Service view not sized: " + ErrorText(moved), 3);
                         });
}

ServiceView::~ServiceView() { snapshots_.setThumbnailListener(nullptr); }

void ServiceView::Connect() {
  auto guarded = [this](auto handler) {
    return sigc::track_obj([handler](auto... args) { Guard([&] { handler(args...); }); }, *this);
  };
  BrowserEngine& b = browser_;
  b.loadStarted.connect(guarded([this](const std::string& url) {
    // The blank page's load counts only for the blank page.
    const bool blank = url == kBlank;
    if ((phase_ == Phase::Loading && (!blank || address_ == kBlank)) ||
        (phase_ == Phase::Blanking && blank)) {
      started_ = true;
    }
  }));
  b.navigateError.connect(guarded([this](const std::string& url, const std::string& reason,
                                         LoadFailure kind) {
    if (phase_ != Phase::Loading) return;
    FailLoad(url,
             kind == LoadFailure::Download ? CaptureProblem::Download : CaptureProblem::LoadFailed,
             reason);
  }));
  b.loadTimedOut.connect(guarded([this](const std::string&) {
    if (phase_ != Phase::Loading) return;
    owner_.Settle(ticket_, CaptureStatus::Unloadable, CaptureProblem::TimedOut, "load timeout");
    Later(&ServiceView::Blank);
  }));
  b.readyStateChange.connect(guarded([this](ReadyState) { LoadMoved(); }));
}

void ServiceView::Take(CaptureTicket ticket, const std::string& address) {
  if (phase_ != Phase::Free) return;
  phase_ = Phase::Loading;
  ticket_ = ticket;
  address_ = address;
  state_.ClearImages();
  const auto normalized = NormalizeAddress(address);
  if (!normalized) {
    FailLoad(address, CaptureProblem::NoAddress, "keine Adresse");
    return;
  }
  address_ = *normalized;
  // Read at each address, as the window's capture reads it.
  browser_.HideScrollbarsByStyle(HidesScrollbars(settings_));
  started_ = false;
  browser_.Navigate(address_);
  // An address the engine refuses outright starts nothing and says nothing.
  if (phase_ == Phase::Loading && !browser_.IsLoading()) {
    owner_.Settle(ticket_, CaptureStatus::Unloadable, CaptureProblem::NotLoaded, {});
    Later(&ServiceView::Blank);
  }
}

void ServiceView::LoadMoved() {
  if (!started_ || browser_.readyState() != ReadyState::Complete) return;
  if (phase_ == Phase::Loading && !step_.pending()) {
    Later(&ServiceView::Capture);
  } else if (phase_ == Phase::Blanking && browser_.LocationURL() == kBlank) {
    Later(&ServiceView::Freed);
  }
}

void ServiceView::Capture() {
  // Looked at again: the page may have moved on since it was reported.
  if (phase_ != Phase::Loading || browser_.readyState() != ReadyState::Complete) return;
  if (browser_.LocationURL() == kBlank && address_ != kBlank) {
    // An address the engine refuses outright (a port it keeps closed) ends
    // on the blank page without any error; that page is none of the address's.
    owner_.Settle(ticket_, CaptureStatus::Unloadable, CaptureProblem::NotLoaded, {});
    Blank();
    return;
  }
  Log("Download Finish!!!", 4);
  phase_ = Phase::Capturing;
  snapshots_.CreateSnapshot([this](std::exception_ptr error) { AfterCapture(error); });
}

void ServiceView::AfterCapture(std::exception_ptr error) {
  const CaptureTicket ticket = ticket_;
  owner_.CaptureEnded(ticket, error, state_.thumbnailFile, state_.thumbnailFailure);
  if (!IsCaptureFailure(error)) ReportError(error);
  Later(&ServiceView::Blank);
}

void ServiceView::FailLoad(const std::string& url, CaptureProblem problem,
                           const std::string& reason) {
  Log("WebBrowser1NavigateError: " + url, 4);
  owner_.LoadFailed(url, problem, reason);
  owner_.Settle(ticket_, CaptureStatus::Unloadable, problem, reason);
  Later(&ServiceView::Blank);
}

void ServiceView::Blank() {
  if (phase_ == Phase::Blanking || phase_ == Phase::Free) return;
  phase_ = Phase::Blanking;
  ticket_ = kNoTicket;
  state_.ClearImages();
  started_ = false;
  browser_.Navigate(kBlank);
  if (!browser_.IsLoading()) Later(&ServiceView::Freed);
}

void ServiceView::Freed() {
  if (phase_ != Phase::Blanking) return;
  phase_ = Phase::Free;
  owner_.ViewFree();
}

void ServiceView::Later(void (ServiceView::*step)()) {
  step_.Start(0, [this, step] { Guard([this, step] { (this->*step)(); }); });
}

}  // namespace vistrel

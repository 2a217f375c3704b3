#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/Error.h"
#include "browser/CaptureQueue.h"
#include "image/Bitmap.h"
#include "image/JpegImage.h"

namespace vistrel::testing {

// A browser that completes each navigation when told to, and captures that
// end when the test says so.
class FakeQueueHost : public CaptureQueueHost {
 public:
  ReadyState PageReadyState() override { return readyState; }
  std::string LocationURL() override { return location; }
  std::string LocationName() override { return "Title of " + location; }
  void Navigate(const std::string& address) override {
    if (failNavigate) throw Error("Navigation kaputt");
    navigations.push_back(address);
    if (onNavigate) return onNavigate(address);
    location = address;
    readyState = ReadyState::Loading;
  }
  void SetAddressText(const std::string& text) override { addressText = text; }
  void SetCaption(const std::string& text) override { caption = text; }
  void ShowCaptureStarting() override { ++captureStarts; }
  void SetSnapshotEnabled(bool enabled) override { snapshotEnabled = enabled; }
  bool Capturing() override { return static_cast<bool>(pendingCapture); }
  void CreateSnapshot(std::function<void(std::exception_ptr)> done) override {
    captures.push_back(location);
    pendingCapture = std::move(done);
  }
  // The thumbnail of the latest capture: as wide as the number of captures
  // so far, so that a kept one tells which page it shows.
  const JpegImage& Thumbnail() override {
    thumbnail.clear();
    if (makesThumbnail && !captures.empty()) {
      thumbnail.assign(Bitmap(static_cast<int>(captures.size()), 1));
      ++taken;
    }
    return thumbnail;
  }
  std::string ThumbnailFile() override { return {}; }
  std::vector<std::string> BatchLines() override { return batch; }
  void FlipPager() override { ++flips; }
  PageFacts LoadedPage() override { return page; }
  // Each hand-over of load options, as "canonical text" or "-" for none,
  // with the navigations in between as "nav:address".
  void UseLoadOptions(const CaptureOptions& options) override {
    loadOptions.push_back(options.empty() ? "-" : options.CanonicalText());
  }

  void EndCapture(std::exception_ptr error = nullptr) {
    auto done = std::move(pendingCapture);
    pendingCapture = nullptr;
    done(error);
  }

  ReadyState readyState = ReadyState::Complete;
  std::string location = "about:blank";
  bool failNavigate = false;
  std::vector<std::string> navigations, captures, batch;
  std::string addressText, caption;
  int captureStarts = 0, flips = 0;
  bool snapshotEnabled = true;
  bool makesThumbnail = true;
  JpegImage thumbnail;
  int taken = 0;  // thumbnails the queue has taken
  PageFacts page{200, "about:blank"};
  std::vector<std::string> loadOptions;
  std::function<void(const std::string&)> onNavigate;
  std::function<void(std::exception_ptr)> pendingCapture;
};

}  // namespace vistrel::testing

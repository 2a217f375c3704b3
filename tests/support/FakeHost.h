#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/Error.h"
#include "server/SnapshotHost.h"

namespace vistrel::testing {

// A main window as the HTTP service sees it. Captures are simulated by
// counting looks: the page reads as complete after `readyAfterReads` looks
// at the ready state, and the next queued address is captured at the
// `captureAfterReads`-th look at the thumbnail after a hand-over. Both
// counts restart with every queued address. Every call is recorded.
class FakeHost : public SnapshotHost {
 public:
  int readyAfterReads = 0;
  int captureAfterReads = 1;  // < 0: no capture ever finishes
  std::optional<std::string> encodeError;
  std::optional<std::string> queueError;

  bool thumbnail = false;
  std::string thumbnailOf;  // the address the thumbnail was made of
  bool working = false;
  std::deque<std::string> pending;  // queued, not yet captured
  std::vector<std::string> queued;  // every address ever queued
  std::vector<std::string> calls;
  // What the service asked to be told of changes; tests call it in the
  // host's place.
  std::function<void()> changed;

  void EmptyImages() override {
    calls.push_back("EmptyImages");
    thumbnail = false;
    thumbnailOf.clear();
  }
  void QueueAddress(const std::string& url) override {
    calls.push_back("QueueAddress(" + url + ")");
    if (queueError) throw Error(*queueError);
    queued.push_back(url);
    pending.push_back(url);
    readyReads_ = 0;
    thumbReads_ = 0;
  }
  ReadyState PageReadyState() const override {
    return ++readyReads_ > readyAfterReads ? ReadyState::Complete : ReadyState::Loading;
  }
  bool HasThumbnail() const override {
    if (!thumbnail && captureAfterReads >= 0 && ++thumbReads_ > captureAfterReads &&
        !pending.empty()) {
      auto* self = const_cast<FakeHost*>(this);
      self->thumbnail = true;
      self->thumbnailOf = self->pending.front();
      self->pending.pop_front();
      self->calls.push_back("Captured(" + thumbnailOf + ")");
    }
    return thumbnail;
  }
  std::vector<std::uint8_t> EncodeThumbnail() const override {
    if (encodeError) throw Error(*encodeError);
    const std::string bytes = JpegOf(thumbnailOf);
    return {bytes.begin(), bytes.end()};
  }
  void ClearBusy() override {
    calls.push_back("ClearBusy");
    working = false;
  }
  void SetChangeListener(std::function<void()> listener) override { changed = std::move(listener); }

  // The bytes EncodeThumbnail gives for a thumbnail of the address.
  static std::string JpegOf(const std::string& url) { return "\xFF\xD8 thumbnail of " + url; }

 private:
  mutable int readyReads_ = 0;
  mutable int thumbReads_ = 0;
};

}  // namespace vistrel::testing

#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/Error.h"
#include "server/SnapshotHost.h"

namespace vistrel::testing {

// A main window as the HTTP service sees it. Captures are simulated by
// counting looks: the page reads as complete after `readyAfterReads` looks
// at the ready state, and the address at the head of the queue comes to its
// end at the `captureAfterReads`-th look at any outcome after a hand-over:
// captured, or failed when it is in `unloadable` (with that reason) or
// `captureError` is set. Both counts restart with every queued address.
// Every call is recorded.
class FakeHost : public SnapshotHost {
 public:
  int readyAfterReads = 0;
  int captureAfterReads = 1;  // < 0: no capture ever finishes
  std::optional<std::string> encodeError;
  std::optional<std::string> queueError;
  std::optional<std::string> captureError;
  std::map<std::string, std::string> unloadable;  // address -> the engine's reason

  bool working = false;
  std::deque<std::pair<CaptureTicket, std::string>> pending;  // queued, not yet captured
  std::vector<std::string> queued;                            // every address ever queued
  std::vector<std::string> calls;
  std::vector<std::function<bool()>> goneChecks;  // each queued address's
  std::vector<CaptureOptions> options;            // each queued address's
  Load load;                                      // what CurrentLoad answers
  int pageStatus = 200;                           // of every captured page
  // What the service asked to be told of changes; tests call it in the
  // host's place.
  std::function<void()> changed;

  void EmptyImages() override { calls.push_back("EmptyImages"); }
  CaptureTicket QueueAddress(const std::string& url, const CaptureOptions& given,
                             std::function<bool()> gone) override {
    goneChecks.push_back(std::move(gone));
    options.push_back(given);
    calls.push_back("QueueAddress(" + url + ")");
    if (queueError) throw Error(*queueError);
    const CaptureTicket ticket = nextTicket_++;
    queued.push_back(url);
    pending.emplace_back(ticket, url);
    addresses_[ticket] = url;
    outcomes_[ticket] = {};
    readyReads_ = 0;
    outcomeReads_ = 0;
    return ticket;
  }
  ReadyState PageReadyState() const override {
    return ++readyReads_ > readyAfterReads ? ReadyState::Complete : ReadyState::Loading;
  }
  CaptureOutcome Outcome(CaptureTicket ticket) const override {
    if (captureAfterReads >= 0 && ++outcomeReads_ > captureAfterReads && !pending.empty()) {
      const_cast<FakeHost*>(this)->EndHeadCapture();
    }
    const auto found = outcomes_.find(ticket);
    return found == outcomes_.end() ? CaptureOutcome{} : found->second;
  }
  std::vector<std::uint8_t> EncodeThumbnail(CaptureTicket ticket) const override {
    if (encodeError) throw Error(*encodeError);
    const auto found = outcomes_.find(ticket);
    if (found == outcomes_.end() || found->second.status != CaptureStatus::Captured) {
      throw Error("no thumbnail for this ticket");
    }
    const std::string bytes = JpegOf(addresses_.at(ticket));
    return {bytes.begin(), bytes.end()};
  }
  void ClearBusy() override {
    calls.push_back("ClearBusy");
    working = false;
  }
  void SetChangeListener(std::function<void()> listener) override { changed = std::move(listener); }
  Load CurrentLoad() const override {
    const_cast<FakeHost*>(this)->calls.push_back("CurrentLoad");
    return load;
  }
  void Release(CaptureTicket ticket) override {
    calls.push_back("Release(" + addresses_[ticket] + ")");
    outcomes_.erase(ticket);
  }

  // Ends the capture of the address at the head of the queue at once.
  void EndHeadCapture() {
    const auto [ticket, url] = pending.front();
    pending.pop_front();
    calls.push_back("Captured(" + url + ")");
    if (!outcomes_.contains(ticket)) return;  // released: nobody asks any more
    if (const auto reason = unloadable.find(url); reason != unloadable.end()) {
      outcomes_[ticket] = {CaptureStatus::Unloadable, reason->second};
    } else if (captureError) {
      outcomes_[ticket] = {CaptureStatus::Failed, *captureError};
    } else {
      outcomes_[ticket] = {CaptureStatus::Captured, {}};
      outcomes_[ticket].pageStatus = pageStatus;
      outcomes_[ticket].pageAddress = url + "#final";
    }
  }
  // Tickets whose outcome is still kept (not released).
  std::size_t kept() const { return outcomes_.size(); }

  // The bytes EncodeThumbnail gives for a thumbnail of the address.
  static std::string JpegOf(const std::string& url) { return "\xFF\xD8 thumbnail of " + url; }

 private:
  CaptureTicket nextTicket_ = 1;
  std::map<CaptureTicket, std::string> addresses_;
  std::map<CaptureTicket, CaptureOutcome> outcomes_;
  mutable int readyReads_ = 0;
  mutable int outcomeReads_ = 0;
};

}  // namespace vistrel::testing

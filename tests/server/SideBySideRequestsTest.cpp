#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "server/SideBySideRequests.h"
#include "support/MainLoop.h"

namespace vistrel {
namespace {

using testing::RunUntil;

constexpr ServiceTimings kQuick{5, 1, 3000};

// A host that captures side by side: each address stays Waiting until the
// test settles it, in whatever order the test likes.
class SideBySideHost : public SnapshotHost {
 public:
  void EmptyImages() override { calls.push_back("EmptyImages"); }
  CaptureTicket QueueAddress(const std::string& url, std::function<bool()>) override {
    const CaptureTicket ticket = next_++;
    tickets[url] = ticket;
    outcomes_[ticket] = {};
    return ticket;
  }
  ReadyState PageReadyState() const override {
    const_cast<SideBySideHost*>(this)->calls.push_back("PageReadyState");
    return ReadyState::Loading;
  }
  CaptureOutcome Outcome(CaptureTicket ticket) const override {
    const auto found = outcomes_.find(ticket);
    return found == outcomes_.end() ? CaptureOutcome{} : found->second;
  }
  std::vector<std::uint8_t> EncodeThumbnail(CaptureTicket ticket) const override {
    const std::string bytes = "jpeg " + std::to_string(ticket);
    return {bytes.begin(), bytes.end()};
  }
  void ClearBusy() override { calls.push_back("ClearBusy"); }
  void Release(CaptureTicket ticket) override { released.push_back(ticket); }
  void SetChangeListener(std::function<void()> listener) override { changed = std::move(listener); }
  bool ServesSideBySide() const override { return true; }

  void Settle(const std::string& url, CaptureStatus status) {
    outcomes_[tickets.at(url)].status = status;
    if (changed) changed();
  }

  std::map<std::string, CaptureTicket> tickets;
  std::vector<CaptureTicket> released;
  std::vector<std::string> calls;
  std::function<void()> changed;

 private:
  CaptureTicket next_ = 1;
  std::map<CaptureTicket, CaptureOutcome> outcomes_;
};

SnapshotRequest RequestFor(const std::string& url, std::function<bool()> gone = {}) {
  return SnapshotRequest{url, "192.0.2.7", "keep-alive", "GET", std::move(gone)};
}

// Every request queues at once and is answered as soon as its own address
// is settled, before a request that came earlier and still waits; nothing
// of the window's path (images, busy flag, ready state) is touched.
TEST(SideBySideRequestsTest, EachRequestWaitsOnlyForItsOwnAddress) {
  SideBySideHost host;
  SideBySideRequests requests(host, kQuick);
  std::vector<std::pair<std::string, SnapshotAnswer>> got;
  for (const std::string url : {"a", "b", "c"}) {
    requests.Submit(RequestFor(url), [&got, url](SnapshotAnswer answer) {
      got.emplace_back(url, std::move(answer));
    });
  }
  ASSERT_TRUE(RunUntil([&] { return host.tickets.size() == 3; }));
  host.Settle("c", CaptureStatus::Captured);
  ASSERT_TRUE(RunUntil([&] { return got.size() == 1; }));
  EXPECT_EQ(got[0].first, "c");
  EXPECT_EQ(got[0].second.kind, SnapshotAnswer::Kind::Thumbnail);
  const std::vector<std::uint8_t> jpegOfC = host.EncodeThumbnail(host.tickets["c"]);
  EXPECT_EQ(got[0].second.jpeg, jpegOfC);
  host.Settle("a", CaptureStatus::Unloadable);
  host.Settle("b", CaptureStatus::Captured);
  ASSERT_TRUE(RunUntil([&] { return got.size() == 3; }));
  EXPECT_EQ(got[1].first, "a");
  EXPECT_EQ(got[1].second.kind, SnapshotAnswer::Kind::Unloadable);
  EXPECT_EQ(got[2].first, "b");
  EXPECT_EQ(requests.size(), 0u);
  EXPECT_EQ(host.released.size(), 3u);
  EXPECT_EQ(host.calls, std::vector<std::string>{});
}

// A client that leaves is answered without waiting for its capture, and its
// ticket released so that the host drops or finishes it alone.
TEST(SideBySideRequestsTest, AClientThatLeavesIsNotWaitedFor) {
  SideBySideHost host;
  SideBySideRequests requests(host, kQuick);
  bool left = false;
  bool answered = false;
  SnapshotAnswer answer;
  requests.Submit(RequestFor("x", [&] { return left; }), [&](SnapshotAnswer a) {
    answered = true;
    answer = std::move(a);
  });
  ASSERT_TRUE(RunUntil([&] { return host.tickets.count("x") == 1; }));
  left = true;
  ASSERT_TRUE(RunUntil([&] { return answered; }));
  EXPECT_EQ(answer.kind, SnapshotAnswer::Kind::Abandoned);
  EXPECT_EQ(host.released, std::vector<CaptureTicket>{host.tickets["x"]});
}

// With no outcome at all the wait ends at its bound, as both of the line's
// waits together would.
TEST(SideBySideRequestsTest, AnAddressWithoutOutcomeTimesOut) {
  SideBySideHost host;
  SideBySideRequests requests(host, ServiceTimings{0, 1, 5});
  bool answered = false;
  SnapshotAnswer answer;
  requests.Submit(RequestFor("slow"), [&](SnapshotAnswer a) {
    answered = true;
    answer = std::move(a);
  });
  ASSERT_TRUE(RunUntil([&] { return answered; }, 20000));
  EXPECT_EQ(answer.kind, SnapshotAnswer::Kind::TimedOut);
}

}  // namespace
}  // namespace vistrel

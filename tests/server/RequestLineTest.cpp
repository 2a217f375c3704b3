/*
 * Drives a RequestLine against a FakeHost and checks the order of host calls, the answer each
 * request gets and the log lines written on the way. A test scripts the fake (how many looks pass
 * before the page is ready or the capture settles, which errors to raise), submits requests, then
 * turns the main loop with RunUntil or RunFor, because a submitted request advances only there.
 * Replies collects the answers and can also write them into the host's call list, which gives one
 * timeline for both. Host and Replies are declared before the line, so they outlive the callbacks
 * it holds.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "server/RequestLine.h"
#include "support/FakeHost.h"
#include "support/LogCapture.h"
#include "support/MainLoop.h"

namespace vistrel {
namespace {

using testing::FakeHost;
using testing::LogCapture;
using testing::RunFor;
using testing::RunUntil;

// In order: the pause before the busy flag is cleared, the length of one waiting round in
// milliseconds, and the number of rounds after which a wait gives up.
constexpr ServiceTimings kQuick{5, 1, 300};

SnapshotRequest RequestFor(const std::string& url) {
  return SnapshotRequest{url, "192.0.2.7", "keep-alive", "GET", {}, {}};
}

std::string Text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Finds the first occurrence. A call that was not made gives -1, which as the right-hand side of
// EXPECT_LT fails the check.
std::ptrdiff_t IndexOf(const std::vector<std::string>& calls, const std::string& call) {
  const auto found = std::find(calls.begin(), calls.end(), call);
  return found == calls.end() ? -1 : found - calls.begin();
}

// Collects the replies of one test, in the order they came.
struct Replies {
  std::vector<std::pair<std::string, SnapshotAnswer>> got;
  // When set, replies are also entered in host->calls, so their place among the host calls can be
  // compared. Null keeps that list to the host's own calls.
  FakeHost* host = nullptr;

  RequestLine::Reply For(const std::string& url) {
    // Captures this, so the Replies object must stay in place until the line is gone; url is
    // copied because callers pass temporaries.
    return [this, url](SnapshotAnswer answer) {
      if (host) host->calls.push_back("Reply(" + url + ")");
      got.emplace_back(url, std::move(answer));
    };
  }
  bool Count(std::size_t n) const { return got.size() >= n; }
};

TEST(RequestLineTest, OneRequestGoesThroughEveryStepInOrder) {
  LogCapture log(5);
  FakeHost host;
  // Three looks find the page loading, and each of them also uses up one look at the outcome. Of
  // the five unsettled looks, 5 - 3 = 2 are left for the second wait, hence "NextStep: 3" and then
  // "NextStep: 2".
  host.readyAfterReads = 3;
  host.captureAfterReads = 5;  // the outcome is looked at in both waits
  host.working = true;
  Replies replies{{}, &host};
  RequestLine line(host, kQuick);

  line.Submit(RequestFor("http://a.example/"), replies.For("http://a.example/"));
  EXPECT_TRUE(replies.got.empty()) << "the reply must not come from within Submit";
  ASSERT_TRUE(RunUntil([&] { return replies.Count(1); }));

  // The whole list is compared, so an additional call fails too. Release stands before Reply: the
  // ticket is already given back when the reply runs.
  const std::vector<std::string> expected = {"EmptyImages",
                                             "QueueAddress(http://a.example/)",
                                             "ClearBusy",
                                             "Captured(http://a.example/)",
                                             "Release(http://a.example/)",
                                             "Reply(http://a.example/)"};
  EXPECT_EQ(host.calls, expected);
  EXPECT_FALSE(host.working);
  const SnapshotAnswer& answer = replies.got[0].second;
  EXPECT_EQ(answer.kind, SnapshotAnswer::Kind::Thumbnail);
  EXPECT_EQ(Text(answer.image), FakeHost::JpegOf("http://a.example/"));
  // The counters are the rounds slept: three looks at a loading page, two
  // at an address not yet captured.
  const std::vector<std::string> lines = {
      "Request: 192.0.2.7 => keep-alive: GET; http://a.example/",
      "NextStep: 3 => http://a.example/", "NextStep: 2 => http://a.example/"};
  EXPECT_EQ(log.lines(), lines);
  EXPECT_EQ(host.kept(), 0u) << "the ticket was not released";
}

TEST(RequestLineTest, RequestLineIsLevelTwoAndNextStepLinesLevelFive) {
  // Capturing at level 4 lets the request line through but not the NextStep lines; at level 1,
  // further down, neither appears.
  LogCapture log(4);
  FakeHost host;
  Replies replies;
  RequestLine line(host, kQuick);
  line.Submit(RequestFor("x"), replies.For("x"));
  ASSERT_TRUE(RunUntil([&] { return replies.Count(1); }));
  EXPECT_EQ(log.lines(), std::vector<std::string>{"Request: 192.0.2.7 => keep-alive: GET; x"});

  LogCapture quiet(1);
  line.Submit(RequestFor("y"), replies.For("y"));
  ASSERT_TRUE(RunUntil([&] { return replies.Count(2); }));
  EXPECT_TRUE(quiet.lines().empty());
}

TEST(RequestLineTest, BusyFlagIsClearedOnlyAfterThePause) {
  FakeHost host;
  host.working = true;
  Replies replies;
  // The long pause leaves time to see the flag still set after the address has been queued.
  RequestLine line(host, ServiceTimings{300, 1, 5});
  line.Submit(RequestFor("x"), replies.For("x"));
  ASSERT_TRUE(RunUntil([&] { return !host.queued.empty(); }));
  EXPECT_TRUE(host.working);
  ASSERT_TRUE(RunUntil([&] { return !host.working; }));
  ASSERT_TRUE(RunUntil([&] { return replies.Count(1); }));
}

TEST(RequestLineTest, BothWaitsRunOutToATimeout) {
  LogCapture log(5);
  FakeHost host;
  // Neither condition can come true within 300 rounds. Running out of the ready wait does not end
  // the request: the outcome wait still follows with its own 300 rounds, which is why two NextStep
  // lines are expected.
  host.readyAfterReads = 1000000;
  host.captureAfterReads = -1;
  Replies replies;
  RequestLine line(host, ServiceTimings{1, 1, 300});
  line.Submit(RequestFor("slow"), replies.For("slow"));
  ASSERT_TRUE(RunUntil([&] { return replies.Count(1); }));
  EXPECT_EQ(replies.got[0].second.kind, SnapshotAnswer::Kind::TimedOut);
  EXPECT_TRUE(replies.got[0].second.image.empty());
  ASSERT_EQ(log.lines().size(), 3u);
  EXPECT_EQ(log.lines()[1], "NextStep: 300 => slow");
  EXPECT_EQ(log.lines()[2], "NextStep: 300 => slow");
}

// A host that reports its changes has the request answered as soon as what it
// waits for is there, not at the end of a round: these rounds last ten
// minutes. A change that brings nothing leaves the wait as it was.
TEST(RequestLineTest, AReportedChangeEndsTheWaitAtOnce) {
  LogCapture log(5);
  FakeHost host;
  // Looks one and two find the page loading, the third finds it complete. The outcome is unsettled
  // at both loading looks and once more after completion, which makes three.
  host.readyAfterReads = 2;
  host.captureAfterReads = 3;  // settled at the fourth look at the outcome
  Replies replies;
  {
    // The inner scope destroys the line before the last check, which expects the listener to be
    // gone from the host.
    RequestLine line(host, ServiceTimings{0, 600000, 300});
    ASSERT_TRUE(host.changed) << "the line does not listen to the host";
    line.Submit(RequestFor("a"), replies.For("a"));
    // ClearBusy is the last call recorded before the waits, so the change reported next falls into
    // the ready wait.
    ASSERT_TRUE(RunUntil([&] { return !host.calls.empty() && host.calls.back() == "ClearBusy"; }));
    host.changed();  // the second look: still loading
    RunFor(30);
    EXPECT_TRUE(replies.got.empty());
    host.changed();  // complete; the address is not settled yet
    RunFor(30);
    EXPECT_TRUE(replies.got.empty());
    host.changed();  // the capture of the address has ended
    // The 5000 ms limit is far below the 600000 ms round, so only the reported change can bring
    // the reply in time.
    ASSERT_TRUE(RunUntil([&] { return replies.Count(1); }, 5000));
    EXPECT_EQ(replies.got[0].second.kind, SnapshotAnswer::Kind::Thumbnail);
    EXPECT_EQ(Text(replies.got[0].second.image), FakeHost::JpegOf("a"));
    // The counter holds rounds, not looks: the second look left the first round running, so the
    // ready wait still counts 1.
    const std::vector<std::string> lines = {"Request: 192.0.2.7 => keep-alive: GET; a",
                                            "NextStep: 1 => a", "NextStep: 1 => a"};
    EXPECT_EQ(log.lines(), lines);
    host.changed();  // nobody waits: nothing happens
    RunFor(20);
    EXPECT_EQ(replies.got.size(), 1u);
  }
  EXPECT_FALSE(host.changed) << "the line left its listener behind";
}

// A request is answered from its own address's capture only: another
// address's thumbnail, kept and ready, is never served to it.
TEST(RequestLineTest, AnotherAddresssCaptureIsNeverServed) {
  FakeHost host;
  host.captureAfterReads = -1;
  const CaptureTicket earlier = host.QueueAddress("earlier", {}, {});
  // Ends the earlier capture by hand, since with captureAfterReads at -1 looking at the outcome
  // would not settle it. The assertion after it makes sure a finished thumbnail really is there to
  // be confused with the new one.
  host.EndHeadCapture();
  ASSERT_EQ(host.Outcome(earlier).status, CaptureStatus::Captured);
  Replies replies;
  RequestLine line(host, ServiceTimings{1, 1, 5});
  line.Submit(RequestFor("now"), replies.For("now"));
  ASSERT_TRUE(RunUntil([&] { return replies.Count(1); }));
  EXPECT_EQ(replies.got[0].second.kind, SnapshotAnswer::Kind::TimedOut);
  EXPECT_TRUE(replies.got[0].second.image.empty());
}

// An address that cannot be loaded is answered as such as soon as that is
// known, without running the waits out.
TEST(RequestLineTest, AnUnloadableAddressIsAnsweredAtOnceWithItsReason) {
  LogCapture log(5);
  FakeHost host;
  host.readyAfterReads = 1000000;  // the engine's error page never counts
  host.captureAfterReads = 2;
  host.unloadable["http://nowhere/"] = "Connection refused";
  Replies replies{{}, &host};
  RequestLine line(host, ServiceTimings{1, 1, 300});
  line.Submit(RequestFor("http://nowhere/"), replies.For("http://nowhere/"));
  // Gets its thumbnail although the page never reports ready, and shows that an unloadable address
  // does not hold up the line.
  line.Submit(RequestFor("http://fine/"), replies.For("http://fine/"));
  ASSERT_TRUE(RunUntil([&] { return replies.Count(2); }));
  EXPECT_EQ(replies.got[0].second.kind, SnapshotAnswer::Kind::Unloadable);
  EXPECT_EQ(replies.got[0].second.message, "Connection refused");
  EXPECT_EQ(log.lines()[1], "NextStep: 2 => http://nowhere/") << "the ready wait ended early";
  EXPECT_EQ(replies.got[1].second.kind, SnapshotAnswer::Kind::Thumbnail);
  EXPECT_EQ(host.kept(), 0u);
}

TEST(RequestLineTest, ACaptureWithoutThumbnailIsAFailureWithItsReason) {
  FakeHost host;
  host.captureError = "lanczos3 not found";
  Replies replies;
  RequestLine line(host, kQuick);
  line.Submit(RequestFor("a"), replies.For("a"));
  ASSERT_TRUE(RunUntil([&] { return replies.Count(1); }));
  EXPECT_EQ(replies.got[0].second.kind, SnapshotAnswer::Kind::Failure);
  EXPECT_EQ(replies.got[0].second.message, "lanczos3 not found");
}

TEST(RequestLineTest, RequestsAreServedOneAtATimeInArrivalOrder) {
  FakeHost host;
  host.captureAfterReads = 2;
  Replies replies{{}, &host};
  RequestLine line(host, kQuick);
  for (const char* url : {"a", "b", "c"}) line.Submit(RequestFor(url), replies.For(url));
  // The size includes the request at the head, not just those behind it.
  EXPECT_EQ(line.size(), 3u);
  ASSERT_TRUE(RunUntil([&] { return replies.Count(3); }));

  for (std::size_t i = 0; i < 3; ++i) {
    const std::string url = replies.got[i].first;
    EXPECT_EQ(url, std::string(1, static_cast<char>('a' + i)));
    // Each gets the capture of its own address, made after its hand-over.
    EXPECT_EQ(Text(replies.got[i].second.image), FakeHost::JpegOf(url));
    EXPECT_LT(IndexOf(host.calls, "QueueAddress(" + url + ")"),
              IndexOf(host.calls, "Captured(" + url + ")"));
  }
  // The next request touches nothing before the one ahead has its answer.
  EXPECT_LT(IndexOf(host.calls, "Reply(a)"), IndexOf(host.calls, "QueueAddress(b)"));
  EXPECT_LT(IndexOf(host.calls, "Reply(b)"), IndexOf(host.calls, "QueueAddress(c)"));
  EXPECT_EQ(line.size(), 0u);
}

TEST(RequestLineTest, ErrorsAnswerWithTheirMessageAndReleaseTheLine) {
  struct Case {
    const char* what;
    std::optional<std::string> encodeError;
    std::optional<std::string> queueError;
  };
  for (const Case& c : {Case{"encoding", "JPEG encoder out of memory", std::nullopt},
                        Case{"queueing", std::nullopt, "queue is gone"}}) {
    SCOPED_TRACE(c.what);
    FakeHost host;
    host.encodeError = c.encodeError;
    host.queueError = c.queueError;
    Replies replies;
    RequestLine line(host, kQuick);
    line.Submit(RequestFor("a"), replies.For("a"));
    line.Submit(RequestFor("b"), replies.For("b"));
    // Stops at the first reply so the errors can be cleared in between; with them still set, b
    // would fail as well.
    ASSERT_TRUE(RunUntil([&] { return replies.Count(1); }));
    EXPECT_EQ(replies.got[0].second.kind, SnapshotAnswer::Kind::Failure);
    EXPECT_EQ(replies.got[0].second.message, c.encodeError ? *c.encodeError : *c.queueError);
    // The request behind it is served: the failure released the line.
    host.encodeError.reset();
    host.queueError.reset();
    ASSERT_TRUE(RunUntil([&] { return replies.Count(2); }));
    EXPECT_EQ(replies.got[1].second.kind, SnapshotAnswer::Kind::Thumbnail);
  }
}

TEST(RequestLineTest, AbandonAllAnswersEveryRequestAtOnceAndStopsTheWaits) {
  FakeHost host;
  host.captureAfterReads = -1;
  Replies replies;
  // Rounds of a second keep request a in its wait while AbandonAll is called.
  RequestLine line(host, ServiceTimings{1, 1000, 300});
  line.Submit(RequestFor("a"), replies.For("a"));
  line.Submit(RequestFor("b"), replies.For("b"));
  ASSERT_TRUE(
      RunUntil([&] { return std::count(host.calls.begin(), host.calls.end(), "ClearBusy") == 1; }));
  line.AbandonAll();
  // No loop runs between the call and this check: the replies come from within AbandonAll, in
  // arrival order.
  ASSERT_EQ(replies.got.size(), 2u);
  EXPECT_EQ(replies.got[0].first, "a");
  EXPECT_EQ(replies.got[1].first, "b");
  for (const auto& [url, answer] : replies.got) {
    EXPECT_EQ(answer.kind, SnapshotAnswer::Kind::Abandoned);
  }
  EXPECT_EQ(line.size(), 0u);

  EXPECT_EQ(host.kept(), 0u) << "the queued request's ticket was not released";
  // Copied after AbandonAll, so a release made by it is already included and only later calls
  // would show as a difference.
  const auto calls = host.calls;
  RunFor(50);
  EXPECT_EQ(host.calls, calls) << "an abandoned request went on touching the window";
  // Only a was ever handed to the host; b was answered without being queued.
  EXPECT_EQ(host.queued, std::vector<std::string>{"a"});
}

TEST(RequestLineTest, DestroyingTheLineLeavesNoWaitBehind) {
  FakeHost host;
  Replies replies;
  {
    RequestLine line(host, ServiceTimings{1, 1, 300});
    line.Submit(RequestFor("a"), replies.For("a"));
  }
  // Gives a leftover 1 ms timer ample time to fire. Unlike AbandonAll, destruction sends no reply,
  // and the host has not been touched at all.
  RunFor(30);
  EXPECT_TRUE(host.calls.empty());
  EXPECT_TRUE(replies.got.empty());
}

}  // namespace
}  // namespace vistrel

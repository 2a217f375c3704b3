#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/Error.h"
#include "base/ErrorGuard.h"
#include "base/Log.h"
#include "browser/AddressNormalizer.h"
#include "browser/CaptureFailure.h"
#include "browser/CaptureQueue.h"
#include "support/RecordingReporter.h"

namespace vistrel {
namespace {

// A browser that completes each navigation when told to, and captures that
// end when the test says so.
class FakeHost : public CaptureQueueHost {
 public:
  ReadyState PageReadyState() override { return readyState; }
  std::string LocationURL() override { return location; }
  std::string LocationName() override { return "Title of " + location; }
  void Navigate(const std::string& address) override {
    if (failNavigate) throw Error("Navigation kaputt");
    navigations.push_back(address);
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
  std::vector<std::string> BatchLines() override { return batch; }
  void FlipPager() override { ++flips; }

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
  std::function<void(std::exception_ptr)> pendingCapture;
};

using ::vistrel::testing::RecordingReporter;

class CaptureQueueTest : public ::testing::Test {
 protected:
  CaptureQueueTest() {
    logr.setView([this](const std::string& line) { log.push_back(line); });
    logr.setLevelSource([] { return 9; });
    logr.setErrorReporter(reporter);
  }

  // One page's life: the browser arms the ready-state timer, finishes, and the tick captures.
  void CompletePageAndCapture() {
    queue.readyTimer().setEnabled(true);
    host.readyState = ReadyState::Complete;
    queue.OnReadyTimer();
    ASSERT_TRUE(host.Capturing());
    host.EndCapture();
  }

  FakeHost host;
  CaptureQueue queue{host};
  Logger logr;
  std::vector<std::string> log;
  std::shared_ptr<RecordingReporter> reporter = std::make_shared<RecordingReporter>();
};

TEST_F(CaptureQueueTest, ABatchOfThreeIsTakenOneAddressPerTickAfterEachCapture) {
  host.batch = {"http://a/", "http://b/", "http://c/"};
  queue.queueTimer().setEnabled(false);
  queue.StartBatch();
  EXPECT_TRUE(queue.queueTimer().enabled());
  EXPECT_EQ(host.flips, 1);
  EXPECT_EQ(log, host.batch);
  for (const std::string address : {"http://a/", "http://b/", "http://c/"}) {
    log.clear();
    queue.OnQueueTimer();
    EXPECT_EQ(log, (std::vector<std::string>{"Timer2:Working:FStrings.Count>0", "Timer2Timer",
                                             "Navigate: " + address, "Timer2:Hit"}));
    EXPECT_TRUE(queue.busy());
    EXPECT_EQ(host.addressText, address);
    log.clear();
    queue.OnQueueTimer();  // the page is still loading
    EXPECT_EQ(log, std::vector<std::string>{"Timer2:Working:Exit"});
    CompletePageAndCapture();
    EXPECT_FALSE(queue.busy());
    EXPECT_EQ(host.caption, "Title of " + address);
  }
  log.clear();
  queue.OnQueueTimer();
  EXPECT_EQ(log, std::vector<std::string>{"Timer2:Working:FStrings.Count=0"});
  EXPECT_FALSE(queue.queueTimer().enabled());
  EXPECT_EQ(host.captures, (std::vector<std::string>{"http://a/", "http://b/", "http://c/"}));
}

TEST_F(CaptureQueueTest, TicksDoNothingWhileACaptureIsInFlight) {
  queue.Append("http://next/");
  host.readyState = ReadyState::Complete;
  queue.readyTimer().setEnabled(true);
  queue.OnReadyTimer();
  ASSERT_TRUE(host.Capturing());
  log.clear();
  queue.OnQueueTimer();
  queue.OnReadyTimer();
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(host.navigations.empty());
  EXPECT_EQ(host.captures.size(), 1u);
  host.EndCapture();
  queue.OnQueueTimer();
  EXPECT_EQ(host.navigations, std::vector<std::string>{"http://next/"});
}

TEST_F(CaptureQueueTest, NewBatchReplacesTheRestOfTheQueue) {
  host.batch = {"http://1/", "http://2/", "http://3/"};
  queue.StartBatch();
  queue.OnQueueTimer();
  queue.Append("http://from-a-request/");
  host.batch = {"http://x/", "", "www.example.com"};
  queue.StartBatch();
  EXPECT_EQ(std::vector<std::string>(queue.pending().begin(), queue.pending().end()), host.batch);
}

TEST_F(CaptureQueueTest, ErrorLeavingTheCaptureIsReportedAndWorkingCleared) {
  queue.Append("http://a/");
  queue.OnQueueTimer();
  queue.readyTimer().setEnabled(true);
  host.readyState = ReadyState::Complete;
  host.caption = "before";
  queue.OnReadyTimer();
  host.EndCapture(std::make_exception_ptr(Error("Kein Verzeichnis")));
  EXPECT_FALSE(queue.busy());
  EXPECT_FALSE(queue.readyTimer().enabled());
  EXPECT_EQ(host.caption, "before");
  EXPECT_EQ(reporter->messages, std::vector<std::string>{"Kein Verzeichnis"});
}

TEST_F(CaptureQueueTest, AFailedCaptureThatSaidSoItselfClearsWorkingWithoutAReport) {
  queue.Append("http://a/");
  queue.Append("http://b/");
  queue.OnQueueTimer();
  CompletePageAndCapture();
  ASSERT_EQ(host.captures.size(), 1u);
  queue.OnQueueTimer();
  queue.readyTimer().setEnabled(true);
  host.readyState = ReadyState::Complete;
  queue.OnReadyTimer();
  host.EndCapture(std::make_exception_ptr(CaptureFailure("Snapshot failed while drawing")));
  EXPECT_FALSE(queue.busy());
  EXPECT_TRUE(reporter->messages.empty());
  // The snapshot command's failures are not shown twice either; other errors are.
  queue.CaptureNow();
  host.EndCapture(std::make_exception_ptr(CaptureFailure("Snapshot failed while sizing")));
  queue.CaptureNow();
  host.EndCapture(std::make_exception_ptr(Error("Kein Verzeichnis")));
  EXPECT_EQ(reporter->messages, std::vector<std::string>{"Kein Verzeichnis"});
}

TEST_F(CaptureQueueTest, ALoadThatTimedOutEndsTheBusyStateAndIsNotCaptured) {
  queue.Append("http://hangs/");
  queue.Append("http://next/");
  queue.OnQueueTimer();
  queue.readyTimer().setEnabled(true);
  queue.OnReadyTimer();  // still loading
  ASSERT_TRUE(queue.busy());
  queue.LoadTimedOut();
  EXPECT_FALSE(queue.busy());
  EXPECT_FALSE(queue.readyTimer().enabled());
  host.readyState = ReadyState::Complete;  // the stopped page
  queue.OnQueueTimer();
  EXPECT_EQ(host.navigations, (std::vector<std::string>{"http://hangs/", "http://next/"}));
  EXPECT_TRUE(host.captures.empty());
}

TEST_F(CaptureQueueTest, FailingNavigateClearsWorkingSoTheQueueGoesOn) {
  queue.Append("http://a/");
  host.failNavigate = true;
  Guard([&] { queue.OnQueueTimer(); });
  EXPECT_FALSE(queue.busy());
  EXPECT_EQ(reporter->messages, std::vector<std::string>{"Navigation kaputt"});
}

TEST_F(CaptureQueueTest, ReadyStateTickEnablesTheSnapshotCommandOnlyWhenComplete) {
  host.readyState = ReadyState::Loading;
  queue.readyTimer().setEnabled(true);
  queue.OnReadyTimer();
  EXPECT_FALSE(host.snapshotEnabled);
  EXPECT_TRUE(queue.readyTimer().enabled());
  EXPECT_EQ(host.captureStarts, 0);
  CompletePageAndCapture();
  EXPECT_TRUE(host.snapshotEnabled);
}

TEST(SplitLinesTest, KeepsEmptyLinesAndAcceptsEveryLineBreak) {
  EXPECT_EQ(SplitLines("a\n\nb\r\nc\rd\n"), (std::vector<std::string>{"a", "", "b", "c", "d"}));
  EXPECT_EQ(SplitLines(""), std::vector<std::string>{});
  EXPECT_EQ(SplitLines("\n"), std::vector<std::string>{""});
}

TEST(AddressNormalizerTest, AddressesAsPeopleWriteThem) {
  struct Case {
    const char* text;
    const char* address;
  } cases[] = {
      {"www.example.com", "http://www.example.com"},
      {"example.com/a", "http://example.com/a"},
      {"  http://x/  ", "http://x/"},
      {"HTTPS://x/", "HTTPS://x/"},
      {"localhost:8080/p", "http://localhost:8080/p"},
      {"127.0.0.1:80/", "http://127.0.0.1:80/"},
      {"about:blank", "about:blank"},
  };
  for (const auto& c : cases) EXPECT_EQ(NormalizeAddress(c.text), std::string(c.address)) << c.text;
  EXPECT_FALSE(NormalizeAddress("").has_value());
  EXPECT_FALSE(NormalizeAddress(" \t").has_value());
}

}  // namespace
}  // namespace vistrel

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/Error.h"
#include "base/ErrorGuard.h"
#include "base/Log.h"
#include "browser/AddressNormalizer.h"
#include "browser/CaptureFailure.h"
#include "browser/CaptureQueue.h"
#include "support/FakeQueueHost.h"
#include "support/RecordingReporter.h"

namespace vistrel {
namespace {

using ::vistrel::testing::FakeQueueHost;
using ::vistrel::testing::RecordingReporter;

std::vector<std::string> Addresses(const std::deque<QueuedAddress>& queued) {
  std::vector<std::string> addresses;
  for (const auto& entry : queued) addresses.push_back(entry.address);
  return addresses;
}

class CaptureQueueTest : public ::testing::Test {
 protected:
  CaptureQueueTest() {
    // Log lines and reported errors go into two lists, so a test can compare both word for word.
    logr.setView([this](const std::string& line) { log.push_back(line); });
    logr.setLevelSource([] { return 9; });
    logr.setErrorReporter(reporter);
  }

  // One page's life: the browser arms the ready-state timer, finishes, and the tick captures.
  void CompletePageAndCapture() {
    queue.readyTimer().setEnabled(true);
    host.readyState = ReadyState::Complete;
    queue.OnReadyTimer();
    // Checked before EndCapture, which needs a capture in flight.
    ASSERT_TRUE(host.Capturing());
    host.EndCapture();
  }

  // The page whose capture the ticket's kept thumbnail came from; empty for none.
  std::string KeptPage(CaptureTicket ticket) const {
    const CaptureJob* job = queue.Job(ticket);
    if (!job || job->thumbnail.empty()) return {};
    return host.captures.at(static_cast<std::size_t>(job->thumbnail.bitmap().width()) - 1);
  }

  FakeQueueHost host;
  // Declared after the host it refers to, so it is destroyed first.
  CaptureQueue queue{host};
  Logger logr;
  std::vector<std::string> log;
  std::shared_ptr<RecordingReporter> reporter = std::make_shared<RecordingReporter>();
};

TEST_F(CaptureQueueTest, ABatchOfThreeIsTakenOneAddressPerTickAfterEachCapture) {
  host.batch = {"http://a/", "http://b/", "http://c/"};
  // Switched off first, so the check after StartBatch shows that the batch itself starts the
  // timer.
  queue.queueTimer().setEnabled(false);
  queue.StartBatch();
  EXPECT_TRUE(queue.queueTimer().enabled());
  EXPECT_EQ(host.flips, 1);
  EXPECT_EQ(log, host.batch);
  for (const std::string address : {"http://a/", "http://b/", "http://c/"}) {
    log.clear();
    queue.OnQueueTimer();
    // The address is navigated to within this tick; the log has its line between the start and the
    // end of the work.
    EXPECT_EQ(log, (std::vector<std::string>{"Timer2:Working:FStrings.Count>0", "Timer2Timer",
                                             "Navigate: " + address, "Timer2:Hit"}));
    EXPECT_TRUE(queue.busy());
    EXPECT_EQ(host.addressText, address);
    log.clear();
    // While the queue is busy a tick leaves at once and takes nothing, so the remaining addresses
    // keep their places.
    queue.OnQueueTimer();  // the page is still loading
    EXPECT_EQ(log, std::vector<std::string>{"Timer2:Working:Exit"});
    CompletePageAndCapture();
    EXPECT_FALSE(queue.busy());
    // The caption is set from the page's title once the capture has succeeded.
    EXPECT_EQ(host.caption, "Title of " + address);
  }
  log.clear();
  queue.OnQueueTimer();
  EXPECT_EQ(log, std::vector<std::string>{"Timer2:Working:FStrings.Count=0"});
  // The tick that finds nothing left switches the timer off; until then it keeps running between
  // addresses.
  EXPECT_FALSE(queue.queueTimer().enabled());
  EXPECT_EQ(host.captures, (std::vector<std::string>{"http://a/", "http://b/", "http://c/"}));
}

TEST_F(CaptureQueueTest, TicksDoNothingWhileACaptureIsInFlight) {
  // This address waits while the page already showing is captured, so the capture in flight is not
  // the queue's own.
  queue.Append("http://next/");
  host.readyState = ReadyState::Complete;
  queue.readyTimer().setEnabled(true);
  queue.OnReadyTimer();
  ASSERT_TRUE(host.Capturing());
  log.clear();
  queue.OnQueueTimer();
  queue.OnReadyTimer();
  // Both ticks return before they log, navigate or capture anything.
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(host.navigations.empty());
  EXPECT_EQ(host.captures.size(), 1u);
  host.EndCapture();
  queue.OnQueueTimer();
  EXPECT_EQ(host.navigations, std::vector<std::string>{"http://next/"});
}

TEST_F(CaptureQueueTest, AppendedAddressesGoAheadOfBatchLinesInTheirOwnOrder) {
  host.batch = {"http://1/", "http://2/"};
  queue.StartBatch();
  queue.OnQueueTimer();  // the capture of 1 is under way
  queue.Append("http://first-request/");
  queue.Append("http://second-request/");
  EXPECT_EQ(
      Addresses(queue.pending()),
      (std::vector<std::string>{"http://first-request/", "http://second-request/", "http://2/"}));
  std::vector<std::string> taken;
  for (int page = 0; page < 3; ++page) {
    CompletePageAndCapture();
    queue.OnQueueTimer();
    taken.push_back(host.navigations.back());
  }
  EXPECT_EQ(taken, (std::vector<std::string>{"http://first-request/", "http://second-request/",
                                             "http://2/"}));
}

TEST_F(CaptureQueueTest, ErrorLeavingTheCaptureIsReportedAndWorkingCleared) {
  queue.Append("http://a/");
  queue.OnQueueTimer();
  queue.readyTimer().setEnabled(true);
  host.readyState = ReadyState::Complete;
  // A marker: a failed capture must not replace the caption with the page's title.
  host.caption = "before";
  queue.OnReadyTimer();
  host.EndCapture(std::make_exception_ptr(Error("Kein Verzeichnis")));
  EXPECT_FALSE(queue.busy());
  EXPECT_FALSE(queue.readyTimer().enabled());
  EXPECT_EQ(host.caption, "before");
  EXPECT_EQ(reporter->messages, std::vector<std::string>{"Kein Verzeichnis"});
}

// Two kinds of error can end a capture. A CaptureFailure has already been shown to the user, so
// the queue just clears its busy state; other errors go to the reporter.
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
  // Of the three failed captures in this test, the one that ended with a plain Error is reported.
  EXPECT_EQ(reporter->messages, std::vector<std::string>{"Kein Verzeichnis"});
}

TEST_F(CaptureQueueTest, ALoadThatTimedOutEndsTheBusyStateAndIsNotCaptured) {
  const CaptureTicket hangs = queue.Append("http://hangs/");
  queue.Append("http://next/");
  queue.OnQueueTimer();
  queue.NavigationStarting("http://hangs/");
  host.location = "http://hangs/";
  host.readyState = ReadyState::Loading;
  queue.LoadStarted("http://hangs/");
  queue.readyTimer().setEnabled(true);
  // A tick during loading neither captures nor gives up; the queue stays busy until the time-out
  // is announced.
  queue.OnReadyTimer();  // still loading
  ASSERT_TRUE(queue.busy());
  queue.LoadTimedOut();
  EXPECT_FALSE(queue.busy());
  EXPECT_FALSE(queue.readyTimer().enabled());
  // Whoever asked for it learns that it cannot be loaded.
  EXPECT_EQ(queue.Outcome(hangs).status, CaptureStatus::Unloadable);
  host.readyState = ReadyState::Complete;  // the stopped page
  // The stopped page reads as complete, yet this tick must go on to the next address and not treat
  // that page as a result.
  queue.OnQueueTimer();
  EXPECT_EQ(host.navigations, (std::vector<std::string>{"http://hangs/", "http://next/"}));
  EXPECT_TRUE(host.captures.empty());
}

TEST_F(CaptureQueueTest, FailingNavigateClearsWorkingSoTheQueueGoesOn) {
  queue.Append("http://a/");
  host.failNavigate = true;
  // The exception leaves OnQueueTimer and reaches the reporter through Guard. The queue has to
  // clear its busy state on the way out, or each later tick would return at once.
  Guard([&] { queue.OnQueueTimer(); });
  EXPECT_FALSE(queue.busy());
  EXPECT_EQ(reporter->messages, std::vector<std::string>{"Navigation kaputt"});
}

TEST_F(CaptureQueueTest, ReadyStateTickEnablesTheSnapshotCommandOnlyWhenComplete) {
  host.readyState = ReadyState::Loading;
  queue.readyTimer().setEnabled(true);
  queue.OnReadyTimer();
  // The fake starts with the command enabled, so false shows that the tick switched it off.
  EXPECT_FALSE(host.snapshotEnabled);
  // The timer stays on, so a later tick can look again.
  EXPECT_TRUE(queue.readyTimer().enabled());
  EXPECT_EQ(host.captureStarts, 0);
  CompletePageAndCapture();
  EXPECT_TRUE(host.snapshotEnabled);
}

// The browser's side of one page load, as the window reports it.
class Page {
 public:
  Page(FakeQueueHost& host, CaptureQueue& queue) : host_(host), queue_(queue) {}
  void Start(const std::string& address) {
    queue_.NavigationStarting(address);
    host_.location = address;
    host_.readyState = ReadyState::Loading;
    queue_.LoadStarted(address);
  }
  void Commit() {
    host_.readyState = ReadyState::Interactive;
    queue_.LoadCommitted();
  }
  void Finish() { host_.readyState = ReadyState::Complete; }
  void Load(const std::string& address) {
    Start(address);
    Commit();
    Finish();
  }
  // The ready-state tick and the capture it starts, ended at once.
  void Capture() {
    queue_.readyTimer().setEnabled(true);
    queue_.OnReadyTimer();
    if (host_.Capturing()) host_.EndCapture();
  }

 private:
  FakeQueueHost& host_;
  CaptureQueue& queue_;
};

TEST_F(CaptureQueueTest, ATicketTakesOnlyTheCaptureOfItsOwnAddress) {
  Page page(host, queue);
  // A page the user opened reloads itself while the request waits.
  page.Load("http://blue/");
  const CaptureTicket red = queue.Append("http://red/");
  page.Capture();
  EXPECT_EQ(queue.Outcome(red).status, CaptureStatus::Waiting) << "blue was taken for red";
  page.Start("http://blue/");  // blue again, before the queue gets to red
  queue.OnQueueTimer();        // the queue asks for red
  page.Load("http://red/");
  page.Capture();
  EXPECT_EQ(queue.Outcome(red).status, CaptureStatus::Captured);
  EXPECT_EQ(KeptPage(red), "http://red/");
  // Red reloading itself afterwards is nobody's capture.
  page.Load("http://red/");
  host.taken = 0;
  page.Capture();
  EXPECT_EQ(host.taken, 0);
}

TEST_F(CaptureQueueTest, AJobsOptionsHoldForItsLoadAndTheBrowsersOwnComeBackAfter) {
  Page page(host, queue);
  CaptureOptions dark;
  SetCaptureOption(dark, CaptureOption::ColorScheme, "dark");
  SetCaptureOption(dark, CaptureOption::UserAgent, "Probe");
  const CaptureTicket asked = queue.Append("http://dark/", {}, dark);
  const CaptureTicket plain = queue.Append("http://plain/");
  EXPECT_EQ(queue.Job(asked)->options, dark);
  EXPECT_TRUE(queue.Job(plain)->options.empty());

  queue.OnQueueTimer();
  ASSERT_EQ(host.loadOptions, std::vector<std::string>{dark.CanonicalText()});
  page.Load("http://dark/");
  host.page = {404, "http://dark/landed"};
  page.Capture();
  // Put back once the capture has ended, before the next address.
  EXPECT_EQ(host.loadOptions, (std::vector<std::string>{dark.CanonicalText(), "-"}));
  EXPECT_EQ(queue.Outcome(asked).status, CaptureStatus::Captured);
  EXPECT_EQ(queue.Outcome(asked).pageStatus, 404);
  EXPECT_EQ(queue.Outcome(asked).pageAddress, "http://dark/landed");

  queue.OnQueueTimer();
  EXPECT_EQ(host.loadOptions.back(), "-") << "the plain address loads with the browser's own";
  // A load that fails puts them back too.
  const CaptureTicket failing = queue.Append("http://fails/", {}, dark);
  host.page = {200, "http://plain/"};
  page.Load("http://plain/");
  page.Capture();
  queue.OnQueueTimer();
  EXPECT_EQ(host.loadOptions.back(), dark.CanonicalText());
  page.Start("http://fails/");
  queue.NavigationFailed(CaptureProblem::LoadFailed, "refused");
  EXPECT_EQ(host.loadOptions.back(), "-");
  EXPECT_EQ(queue.Outcome(failing).status, CaptureStatus::Unloadable);
}

TEST_F(CaptureQueueTest, AnElementThatNeverCameIsItsOwnProblem) {
  Page page(host, queue);
  const CaptureTicket ticket = queue.Append("http://a/");
  queue.OnQueueTimer();
  page.Load("http://a/");
  queue.readyTimer().setEnabled(true);
  queue.OnReadyTimer();
  ASSERT_TRUE(host.Capturing());
  host.EndCapture(std::make_exception_ptr(CaptureFailure("no #late", CaptureProblem::NoElement)));
  EXPECT_EQ(queue.Outcome(ticket).status, CaptureStatus::Failed);
  EXPECT_EQ(queue.Outcome(ticket).problem, CaptureProblem::NoElement);
}

TEST_F(CaptureQueueTest, RedirectsFromTheTicketsPageStayItsOwn) {
  Page page(host, queue);
  const CaptureTicket ticket = queue.Append("http://start/");
  queue.OnQueueTimer();
  page.Start("http://start/");
  page.Commit();
  // The page sends itself on (a script, a refresh) before it was captured.
  page.Load("http://landing/");
  page.Capture();
  EXPECT_EQ(queue.Outcome(ticket).status, CaptureStatus::Captured);
  EXPECT_EQ(KeptPage(ticket), "http://landing/");
}

// The page shown before navigates itself (a timer, a reload) and so
// replaces the ticket's load, before it started or before its document
// arrived: that page is not the ticket's, and the address is asked for again.
TEST_F(CaptureQueueTest, ALoadThatReplacesTheTicketsIsNotItsOwnAndTheAddressIsAskedAgain) {
  enum class Stage { NotBegun, NavigationBegun, LoadStarted };
  for (const Stage stage : {Stage::NotBegun, Stage::NavigationBegun, Stage::LoadStarted}) {
    SCOPED_TRACE(static_cast<int>(stage));
    host.navigations.clear();
    host.taken = 0;
    Page page(host, queue);
    const CaptureTicket ticket = queue.Append("http://red/");
    queue.OnQueueTimer();
    if (stage == Stage::NavigationBegun) queue.NavigationStarting("http://red/");
    if (stage == Stage::LoadStarted) page.Start("http://red/");
    page.Load("http://blue/");
    EXPECT_FALSE(queue.busy()) << "the queue must go on";
    EXPECT_EQ(Addresses(queue.pending()), std::vector<std::string>{"http://red/"});
    page.Capture();
    EXPECT_EQ(host.taken, 0) << "blue was taken for red";
    queue.OnQueueTimer();
    EXPECT_EQ(host.navigations, (std::vector<std::string>{"http://red/", "http://red/"}));
    page.Load("http://red/");
    page.Capture();
    EXPECT_EQ(queue.Outcome(ticket).status, CaptureStatus::Captured);
    EXPECT_EQ(KeptPage(ticket), "http://red/");
    queue.Release(ticket);
  }
}

// A server slow to answer: the load an earlier asking started comes only
// after the address was asked for again. It loads the same address, so it is
// the ticket's, and the address is not asked for over and over.
TEST_F(CaptureQueueTest, ALateLoadOfTheAskedAddressIsTheTickets) {
  Page page(host, queue);
  const CaptureTicket ticket = queue.Append("http://slow/");
  queue.OnQueueTimer();
  host.readyState = ReadyState::Loading;
  // Comes without NavigationStarting, so the address alone has to tell the queue that this load is
  // the ticket's.
  queue.LoadStarted("http://slow/");  // no navigation of its own was seen
  EXPECT_TRUE(queue.pending().empty()) << "asked for again";
  page.Commit();
  page.Finish();
  page.Capture();
  EXPECT_EQ(queue.Outcome(ticket).status, CaptureStatus::Captured);
  EXPECT_EQ(host.navigations, std::vector<std::string>{"http://slow/"});
}

// The window's first blank page may load after the queue asked for an
// address; the address's own load follows and is the ticket's.
TEST_F(CaptureQueueTest, TheBlankFirstPageLoadingLateDoesNotMakeTheQueueAskAgain) {
  Page page(host, queue);
  const CaptureTicket ticket = queue.Append("http://red/");
  queue.OnQueueTimer();
  page.Load("about:blank");
  EXPECT_TRUE(queue.pending().empty()) << "asked for again";
  page.Load("http://red/");
  page.Capture();
  EXPECT_EQ(queue.Outcome(ticket).status, CaptureStatus::Captured);
  EXPECT_EQ(KeptPage(ticket), "http://red/");
  EXPECT_EQ(host.navigations, std::vector<std::string>{"http://red/"});
}

TEST_F(CaptureQueueTest, AnAddressThatLosesEveryTimeIsAskedForOnlyAFewTimes) {
  Page page(host, queue);
  const CaptureTicket ticket = queue.Append("http://red/");
  int navigations = 0;
  for (int i = 0; i < 10; ++i) {
    queue.OnQueueTimer();
    // A grown list means that this tick navigated. Only then does blue load and win, so ticks that
    // ask for nothing change nothing.
    if (host.navigations.size() > static_cast<std::size_t>(navigations)) {
      ++navigations;
      page.Load("http://blue/");
      page.Capture();
    }
  }
  // The first asking and three repeats, although ten ticks were offered. A limit like this keeps a
  // page that reloads itself from holding the queue forever.
  EXPECT_EQ(navigations, 4);
  // Giving up does not settle the ticket: it stays Waiting, with nothing left in the queue.
  EXPECT_EQ(queue.Outcome(ticket).status, CaptureStatus::Waiting);
  EXPECT_TRUE(queue.pending().empty());
}

TEST_F(CaptureQueueTest, AFailedLoadFailsItsTicketAndItsErrorPageIsNeverCaptured) {
  Page page(host, queue);
  const CaptureTicket ticket = queue.Append("http://down/");
  queue.OnQueueTimer();
  page.Start("http://down/");
  queue.NavigationFailed(CaptureProblem::LoadFailed, "Connection refused");
  EXPECT_FALSE(queue.busy());
  EXPECT_EQ(queue.Outcome(ticket).status, CaptureStatus::Unloadable);
  EXPECT_EQ(queue.Outcome(ticket).reason, "Connection refused");
  // The engine's error page arrives and completes; the timer may be armed again.
  page.Finish();
  page.Capture();
  EXPECT_TRUE(host.captures.empty());
  EXPECT_FALSE(queue.readyTimer().enabled());
  // Nor by the snapshot command.
  EXPECT_FALSE(host.snapshotEnabled);
  queue.CaptureNow();
  EXPECT_TRUE(host.captures.empty());
  // The next page is captured again.
  page.Load("http://up/");
  page.Capture();
  EXPECT_EQ(host.captures, std::vector<std::string>{"http://up/"});
}

// A page's process ends: the ticket whose document was in it fails; the
// next ticket, asked for or loading while the page before was still in the
// process, lost nothing of its own and is asked for again and captured.
TEST_F(CaptureQueueTest, AProcessEndFailsThePageInItAndNeverTheNextOne) {
  enum class Stage { Asked, NavigationBegun, LoadStarted, Committed };
  for (const Stage stage :
       {Stage::Asked, Stage::NavigationBegun, Stage::LoadStarted, Stage::Committed}) {
    SCOPED_TRACE(static_cast<int>(stage));
    host.navigations.clear();
    host.captures.clear();
    Page page(host, queue);
    const CaptureTicket hungry = queue.Append("http://hungry/");
    const CaptureTicket next = queue.Append("http://next/");
    queue.OnQueueTimer();
    page.Start("http://hungry/");
    page.Commit();
    // The load outlives its timeout; the page stays and goes on growing.
    queue.LoadTimedOut();
    ASSERT_EQ(queue.Outcome(hungry).status, CaptureStatus::Unloadable);
    queue.OnQueueTimer();
    if (stage != Stage::Asked) queue.NavigationStarting("http://next/");
    if (stage >= Stage::LoadStarted) {
      host.location = "http://next/";
      host.readyState = ReadyState::Loading;
      queue.LoadStarted("http://next/");
    }
    if (stage == Stage::Committed) page.Commit();
    const bool told = queue.ProcessEnded(CaptureProblem::LoadFailed, "memory limit");
    EXPECT_EQ(told, stage == Stage::Committed);
    EXPECT_FALSE(queue.busy());
    if (stage == Stage::Committed) {
      // Its own document was in the process.
      EXPECT_EQ(queue.Outcome(next).status, CaptureStatus::Unloadable);
      EXPECT_EQ(queue.Outcome(next).reason, "memory limit");
    } else {
      EXPECT_EQ(queue.Outcome(next).status, CaptureStatus::Waiting);
      EXPECT_EQ(Addresses(queue.pending()), std::vector<std::string>{"http://next/"});
      queue.OnQueueTimer();
      page.Load("http://next/");
      page.Capture();
      EXPECT_EQ(queue.Outcome(next).status, CaptureStatus::Captured);
      EXPECT_EQ(KeptPage(next), "http://next/");
    }
    EXPECT_EQ(queue.Outcome(hungry).reason, "load timeout");
    queue.Release(hungry);
    queue.Release(next);
  }
}

// The process of the ticket's own page ends while it loads: that ticket fails.
TEST_F(CaptureQueueTest, AProcessEndWhileItsOwnPageLoadsFailsThatPage) {
  Page page(host, queue);
  const CaptureTicket ticket = queue.Append("http://hungry/");
  queue.OnQueueTimer();
  page.Start("http://hungry/");
  page.Commit();
  EXPECT_TRUE(queue.ProcessEnded(CaptureProblem::LoadFailed, "memory limit"));
  EXPECT_EQ(queue.Outcome(ticket).status, CaptureStatus::Unloadable);
  EXPECT_TRUE(queue.pending().empty());
  page.Finish();
  page.Capture();
  EXPECT_TRUE(host.captures.empty());
}

TEST_F(CaptureQueueTest, AnAddressThatCannotBeLoadedFailsWithinTheQueuesNavigate) {
  Page page(host, queue);
  host.onNavigate = [this](const std::string&) {
    queue.NavigationFailed(CaptureProblem::NoAddress, "keine Adresse");
  };
  const CaptureTicket ticket = queue.Append("");
  queue.OnQueueTimer();
  EXPECT_EQ(queue.Outcome(ticket).status, CaptureStatus::Unloadable);
  EXPECT_EQ(queue.Outcome(ticket).reason, "keine Adresse");
  // No later load is taken for it.
  host.onNavigate = nullptr;
  page.Load("http://other/");
  page.Capture();
  EXPECT_EQ(host.taken, 0);
}

TEST_F(CaptureQueueTest, ACaptureOfTheTicketsPageWithoutThumbnailOrWithAnErrorFailsIt) {
  Page page(host, queue);
  host.makesThumbnail = false;
  const CaptureTicket none = queue.Append("http://a/");
  queue.OnQueueTimer();
  page.Load("http://a/");
  page.Capture();
  // The capture ended without an error, but without a thumbnail there is nothing to hand over.
  EXPECT_EQ(queue.Outcome(none).status, CaptureStatus::Failed);

  host.makesThumbnail = true;
  const CaptureTicket broken = queue.Append("http://b/");
  queue.OnQueueTimer();
  page.Load("http://b/");
  queue.readyTimer().setEnabled(true);
  queue.OnReadyTimer();
  host.EndCapture(std::make_exception_ptr(Error("Kein Verzeichnis")));
  EXPECT_EQ(queue.Outcome(broken).status, CaptureStatus::Failed);
  // The error's own text becomes the reason of the ticket.
  EXPECT_EQ(queue.Outcome(broken).reason, "Kein Verzeichnis");
}

// The thumbnail settles the ticket while the capture still puts the view back
// and writes the files; what the rest of the capture does changes it no more,
// and a thumbnail made after the capture has ended belongs to nobody.
TEST_F(CaptureQueueTest, AThumbnailSettlesItsTicketBeforeTheCaptureEnds) {
  Page page(host, queue);
  const CaptureTicket ticket = queue.Append("http://a/");
  queue.OnQueueTimer();
  page.Load("http://a/");
  queue.readyTimer().setEnabled(true);
  queue.OnReadyTimer();
  ASSERT_TRUE(host.Capturing());
  EXPECT_EQ(queue.Outcome(ticket).status, CaptureStatus::Waiting);
  queue.ThumbnailMade();
  EXPECT_EQ(queue.Outcome(ticket).status, CaptureStatus::Captured);
  EXPECT_EQ(KeptPage(ticket), "http://a/");
  host.EndCapture(std::make_exception_ptr(Error("Ansicht nicht zurückgesetzt")));
  EXPECT_EQ(queue.Outcome(ticket).status, CaptureStatus::Captured);

  host.taken = 0;
  queue.ThumbnailMade();
  EXPECT_EQ(host.taken, 0) << "a thumbnail outside any capture was kept";
}

TEST_F(CaptureQueueTest, AReleasedTicketKeepsNothing) {
  Page page(host, queue);
  const CaptureTicket ticket = queue.Append("http://a/");
  queue.OnQueueTimer();
  queue.Release(ticket);
  page.Load("http://a/");
  page.Capture();
  EXPECT_EQ(host.taken, 0) << "a thumbnail was kept for nobody";
  EXPECT_EQ(queue.Outcome(ticket).status, CaptureStatus::Waiting);
}

TEST_F(CaptureQueueTest, NewBatchReplacesTheBatchLinesAndKeepsWaitingAddresses) {
  host.batch = {"http://1/", "http://2/", "http://3/"};
  queue.StartBatch();
  queue.OnQueueTimer();
  const CaptureTicket waiting = queue.Append("http://from-a-request/");
  host.batch = {"http://x/", "", "www.example.com"};
  queue.StartBatch();
  EXPECT_EQ(
      Addresses(queue.pending()),
      (std::vector<std::string>{"http://from-a-request/", "http://x/", "", "www.example.com"}));
  // The waiting address is taken next and gets the capture of its own page.
  Page page(host, queue);
  page.Load("http://1/");
  page.Capture();
  queue.OnQueueTimer();
  EXPECT_EQ(host.navigations.back(), "http://from-a-request/");
  page.Load("http://from-a-request/");
  page.Capture();
  EXPECT_EQ(queue.Outcome(waiting).status, CaptureStatus::Captured);
  EXPECT_EQ(KeptPage(waiting), "http://from-a-request/");
  queue.OnQueueTimer();
  EXPECT_EQ(host.navigations.back(), "http://x/");
}

// A batch line whose load the page replaced is asked again; it is still a
// batch line, so the next batch replaces it and a request goes ahead of it.
TEST_F(CaptureQueueTest, ABatchLineAskedAgainStaysABatchLine) {
  host.batch = {"http://red/", "http://green/"};
  queue.StartBatch();
  queue.OnQueueTimer();
  Page page(host, queue);
  page.Load("http://blue/");
  ASSERT_EQ(Addresses(queue.pending()), (std::vector<std::string>{"http://red/", "http://green/"}));
  queue.Append("http://from-a-request/");
  EXPECT_EQ(Addresses(queue.pending()),
            (std::vector<std::string>{"http://from-a-request/", "http://red/", "http://green/"}));
  host.batch = {"http://x/"};
  queue.StartBatch();
  EXPECT_EQ(Addresses(queue.pending()),
            (std::vector<std::string>{"http://from-a-request/", "http://x/"}));
}

// Whoever waited has left (or released the ticket) before the address's
// turn: it is never loaded, and the next address is taken at the same tick.
TEST_F(CaptureQueueTest, AnAddressNobodyWaitsForByItsTurnIsNeverNavigated) {
  bool left = false;
  const CaptureTicket gone = queue.Append("http://gone/", [&] { return left; });
  const CaptureTicket released = queue.Append("http://released/");
  const CaptureTicket wanted = queue.Append("http://wanted/", [] { return false; });
  left = true;
  queue.Release(released);
  queue.OnQueueTimer();
  EXPECT_EQ(host.navigations, std::vector<std::string>{"http://wanted/"});
  EXPECT_EQ(queue.Outcome(gone).status, CaptureStatus::Dropped);
  Page page(host, queue);
  page.Load("http://wanted/");
  page.Capture();
  EXPECT_EQ(KeptPage(wanted), "http://wanted/");
}

// Once its page is asked for, an address is captured even if its waiter leaves.
TEST_F(CaptureQueueTest, AWaiterLeavingAfterTheNavigationStillGetsTheCaptureMade) {
  bool left = false;
  const CaptureTicket ticket = queue.Append("http://a/", [&] { return left; });
  queue.OnQueueTimer();
  left = true;
  Page page(host, queue);
  page.Load("http://a/");
  page.Capture();
  EXPECT_EQ(host.captures, std::vector<std::string>{"http://a/"});
  EXPECT_EQ(queue.Outcome(ticket).status, CaptureStatus::Captured);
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
  // Text that holds nothing but blanks gives no address, so a caller must check for a value first.
  EXPECT_FALSE(NormalizeAddress(" \t").has_value());
}

}  // namespace
}  // namespace vistrel

// Batches run through the real main window against pages served on loopback.
#include <glib.h>
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "app/CommandSet.h"
#include "app/LocalizedServiceWording.h"
#include "app/MainWindow.h"
#include "app/Program.h"
#include "base/Log.h"
#include "base/Timer.h"
#include "server/HttpService.h"
#include "snapshot/CaptureService.h"
#include "snapshot/SnapshotNaming.h"
#include "support/ConnectionRefused.h"
#include "support/HttpClient.h"
#include "support/ImageFiles.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/RunningProgram.h"
#include "support/TempDir.h"

namespace vistrel {
namespace {

using ::vistrel::testing::LoopbackServer;
using ::vistrel::testing::RunUntil;
using ::vistrel::testing::TitledPage;

// Starts the program and lets its start-up finish before the test body runs. The tests recognise
// what happened by log lines, so the log has to hold only what the test itself caused.
class BatchRunTest : public ::vistrel::testing::RunningProgram {
 protected:
  void SetUp() override {
    RunningProgram::SetUp();
    // A fatal failure in SetUp keeps the test body from running on a program that is not ready.
    ASSERT_TRUE(RunUntil([&] { return program->browser().readyState() == ReadyState::Complete; }));
    // At every start the queue timer ticks once, finds nothing and goes off.
    ASSERT_TRUE(RunUntil([&] { return Logged("Timer2:Working:FStrings.Count=0"); }));
    EXPECT_FALSE(program->captureService().queue().queueTimer().enabled());
    EXPECT_TRUE(Logged("Loading: (about:blank)about:blank"));
    EXPECT_FALSE(Logged("Download Finish!!!"));
    // The line awaited above is also the one that tests use as the sign that the queue has run
    // empty. Left in the log, it would end their waits before the batch had begun.
    log.clear();
  }

  // Takes one address per line and returns once the button is clicked. The capturing goes on in
  // the main loop, so callers wait for it with RunUntil.
  void RunBatch(const std::string& lines) {
    program->window().batchList().get_buffer()->set_text(lines);
    program->commands().XPShowBatch.Execute();
    // In the batch view the first item of "Ausführen" starts the batch.
    program->window().runBarItems().front().button->clicked();
  }
};

TEST_F(BatchRunTest, ThreeAddressesAreCapturedOneAfterTheOtherUnderTheirFinalAddresses) {
  server.ServeHtml("/a", TitledPage("Seite A"));
  // The second address redirects. It is navigated to, and logged, as "/b", but its thumbnail is
  // filed under "/b-final", the address the page ended up at.
  server.Serve("/b", {302, "text/html", "", {{"Location", "/b-final"}}});
  server.ServeHtml("/b-final", TitledPage("Seite B"));
  server.ServeHtml("/c", TitledPage("Seite C"));
  RunBatch(server.Url("/a") + "\n" + server.Url("/b") + "\n" + server.Url("/c"));
  ASSERT_TRUE(RunUntil([&] { return Logged("Timer2:Working:FStrings.Count=0"); }, 60000));
  EXPECT_EQ(Count("Download Finish!!!"), 3);
  for (const std::string path : {"/a", "/b", "/c"}) {
    EXPECT_TRUE(Logged("Navigate: " + server.Url(path))) << path;
  }
  EXPECT_TRUE(ThumbExists(server.Url("/a")));
  EXPECT_TRUE(ThumbExists(server.Url("/b-final")));
  EXPECT_TRUE(ThumbExists(server.Url("/c")));
  // The batch leaves the user in the batch view, although the browser behind it has moved on to
  // the last page.
  EXPECT_FALSE(program->commands().XPShowBrowser.checked());
  EXPECT_EQ(program->window().get_title(), "Seite C");
  EXPECT_EQ(program->window().addressText(), server.Url("/c"));
  EXPECT_FALSE(program->captureService().queue().queueTimer().enabled());
  // The start-up navigation to the blank page is never captured.
  EXPECT_FALSE(ThumbExists("about:blank"));
}

// A request sent during a batch goes before the batch's lines not yet
// started; one waiting when a batch starts keeps its place ahead of it. Each
// is answered with its own page.
TEST_F(BatchRunTest, ABatchStartKeepsAWaitingRequestWhichGetsItsOwnThumbnail) {
  LoopbackServer::Response slow;
  slow.body = TitledPage("Langsam");
  // The delay keeps the queue busy with one page long enough for a request or a batch to arrive
  // meanwhile.
  slow.delayMs = 1500;
  server.Serve("/slow", slow);
  server.Serve("/slow-request", slow);
  for (const std::string path : {"/request", "/old", "/waiting", "/new"})
    server.ServeHtml(path, TitledPage(path));
  HttpService::Tuning tuning;
  tuning.timings = ServiceTimings{100, 50, 600};
  tuning.bindAddress = "127.0.0.1";
  HttpService service(tuning, std::make_unique<LocalizedServiceWording>(program->localization()));
  service.setHost(&program->captureService());
  // Port 0 lets the system pick a free one, which service.port() then tells.
  service.Start(0);
  // Sends in the background and returns a future, because this thread has to run the main loop
  // that produces the answer.
  const auto ask = [&](const std::string& path) {
    return ::vistrel::testing::SendAsync(
        service.port(), "GET /?url=" + server.Url(path) + " HTTP/1.1\r\nHost: x\r\n\r\n");
  };
  // Held by reference, so queued looks at the queue as it is at each poll.
  const auto& pending = program->captureService().queue().pending();
  const auto queued = [&](const std::string& path) {
    return std::any_of(pending.begin(), pending.end(), [&](const QueuedAddress& entry) {
      return entry.address == server.Url(path);
    });
  };
  // The position of the first matching log line. An address never navigated to gives the log's
  // size, so it cannot count as earlier than another.
  const auto at = [&](const std::string& path) {
    return std::find(log.begin(), log.end(), "Navigate: " + server.Url(path)) - log.begin();
  };
  const auto answered = [&](std::future<std::string>& answer, const std::string& path) {
    // Polls instead of blocking on get(), which would stop the main loop and with it the capture
    // being waited for. A failed assertion here leaves only the lambda, not the test.
    ASSERT_TRUE(RunUntil([&] { return ::vistrel::testing::Ready(answer); }, 60000)) << path;
    const auto reply = ::vistrel::testing::ParseReply(answer.get());
    EXPECT_EQ(reply.status, 200) << path;
    EXPECT_EQ(reply.Header("content-type"), "image/jpeg") << path;
    // The answer goes out before the file is written.
    EXPECT_TRUE(RunUntil([&] { return ThumbExists(server.Url(path)); }, 20000)) << path;
  };

  RunBatch(server.Url("/slow") + "\n" + server.Url("/old"));
  // At this point "/slow" is loading and "/old" still waits, so the request can only come first by
  // passing a line that was queued before it.
  ASSERT_TRUE(RunUntil([&] { return Logged("Navigate: " + server.Url("/slow")); }, 20000));
  auto during = ask("/request");
  answered(during, "/request");
  ASSERT_TRUE(RunUntil([&] { return Captured(server.Url("/old")); }, 60000));
  EXPECT_LT(at("/request"), at("/old"));
  // The second half needs an idle queue, or the next request would not be the one that starts
  // loading.
  ASSERT_TRUE(RunUntil([&] { return !program->captureService().Working(); }, 20000));

  // A request loads slowly while a second one waits; then a batch starts.
  auto first = ask("/slow-request");
  ASSERT_TRUE(RunUntil([&] { return Logged("Navigate: " + server.Url("/slow-request")); }, 20000));
  auto waiting = ask("/waiting");
  // The batch may start only when this request is really queued; sent but not yet received, it
  // would prove nothing about the order.
  ASSERT_TRUE(RunUntil([&] { return queued("/waiting"); }, 20000));
  // Starting a batch must add to the queue and not replace it, or the waiting request would never
  // get its answer.
  RunBatch(server.Url("/new"));
  answered(first, "/slow-request");
  answered(waiting, "/waiting");
  ASSERT_TRUE(RunUntil([&] { return Captured(server.Url("/new")); }, 60000));
  EXPECT_LT(at("/waiting"), at("/new"));
}

class FastPacingTest : public BatchRunTest {
 protected:
  void SetUp() override {
    // Has to be set before the base SetUp, which starts the program with this configuration.
    extraConfig = "QueueInterval=dword:1\nReadyInterval=dword:1\nRequestPause=dword:0\n";
    BatchRunTest::SetUp();
  }
};

// At the smallest pacing the queue still captures one page at a time, each
// only once it is complete: every page paints its colour only at the end of a
// script that holds its load back.
TEST_F(FastPacingTest, EachPageIsCapturedOnceCompleteAndOneAtATime) {
  const std::vector<std::pair<std::string, std::array<int, 3>>> pages = {
      {"/red", {200, 0, 0}}, {"/green", {0, 160, 0}}, {"/blue", {0, 0, 200}}};
  std::string lines;
  for (const auto& [path, rgb] : pages) {
    const std::string colour = "rgb(" + std::to_string(rgb[0]) + "," + std::to_string(rgb[1]) +
                               "," + std::to_string(rgb[2]) + ")";
    // The box is white until the script has been busy for 300 ms and sets the colour as its last
    // act. A capture taken too early would therefore show white instead of the page's colour.
    server.ServeHtml(path,
                     "<!DOCTYPE html><html><body style='margin:0'><div id='b' "
                     "style='width:800px;height:600px;background:#fff'></div><script>"
                     "var t = Date.now(); while (Date.now() - t < 300) {}"
                     "document.getElementById('b').style.background = '" +
                         colour + "';</script></body></html>");
    lines += server.Url(path) + "\n";
  }
  RunBatch(lines);
  ASSERT_TRUE(RunUntil([&] { return Logged("Timer2:Working:FStrings.Count=0"); }, 60000));
  // Shows that the configured interval reached the timer, so the run really was at the smallest
  // pacing.
  EXPECT_EQ(program->captureService().queue().queueTimer().interval(), 1u);

  std::vector<std::string> started;
  // Replays the log as a sequence of captures: one opens with "CreateSnapshot: 1" and closes with
  // "Save Thumb: ". A second opening before the close means that two overlapped.
  bool inCapture = false;
  for (const std::string& line : log) {
    if (line.rfind("CreateSnapshot: 1", 0) == 0) {
      EXPECT_FALSE(inCapture) << "a capture began inside another: " << line;
      inCapture = true;
      // The address follows the prefix directly, so cutting the prefix off leaves it whole.
      started.push_back(line.substr(std::string("CreateSnapshot: 1").size()));
    } else if (line.rfind("Save Thumb: ", 0) == 0) {
      inCapture = false;
    }
  }
  std::vector<std::string> expected;
  for (const auto& [path, rgb] : pages) expected.push_back(server.Url(path));
  // Comparing the whole list checks the order and also that no page was captured twice.
  EXPECT_EQ(started, expected);
  for (const auto& [path, rgb] : pages) {
    SCOPED_TRACE(path);
    const auto thumb =
        ::vistrel::testing::ReadJpeg(out.path() + "/" + MD5Hex(server.Url(path)) + ".jpg");
    ASSERT_TRUE(thumb.has_value());
    // Points at the pixel in column 160 of row 120, with three bytes to a pixel. They are stored
    // blue first, so "/red" should give about 0, 0, 200; the tolerance of 8 allows for scaling and
    // JPEG loss.
    const std::uint8_t* centre = thumb->row(120) + 3 * 160;
    EXPECT_NEAR(centre[2], rgb[0], 8);
    EXPECT_NEAR(centre[1], rgb[1], 8);
    EXPECT_NEAR(centre[0], rgb[2], 8);
  }
}

TEST_F(BatchRunTest, FailedNavigationAndEmptyLineDoNotStallTheQueue) {
  server.ServeHtml("/ok", TitledPage("Gut"));
  // A port that was just free has nothing listening.
  std::string closed;
  {
    LoopbackServer gone;
    closed = gone.Url("/");
  }
  // The empty line goes through the queue like an address and fails with a reason of its own. The
  // good page stands last, so its capture shows that neither failure held the queue up.
  RunBatch(closed + "\n\n" + server.Url("/ok"));
  ASSERT_TRUE(RunUntil([&] { return Captured(server.Url("/ok")); }, 60000));
  EXPECT_TRUE(Logged("WebBrowser1NavigateError: " + closed));
  EXPECT_TRUE(Logged("WebBrowser1NavigateError: "));
  ASSERT_TRUE(RunUntil([&] { return Logged("Timer2:Working:FStrings.Count=0"); }, 20000));
  // Why is logged; the engine's error page is never captured as the page.
  const std::string why = "Seite nicht geladen: " + closed + " (";
  // The engine words the reason itself, so only the start of the line is compared exactly and the
  // rest is checked for a refused connection.
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [&](const std::string& line) {
                            return line.starts_with(why) &&
                                   ::vistrel::testing::NamesRefusedConnection(line);
                          }),
            1);
  EXPECT_TRUE(Logged("Seite nicht geladen:  (keine Adresse)"));
  EXPECT_FALSE(ThumbExists(closed));
  EXPECT_EQ(Count("Download Finish!!!"), 1);
}

// The engine refuses these outright and stays on the blank page: each line
// fails with a log line of its own, and nothing is written for it.
TEST_F(BatchRunTest, AddressesTheEngineRefusesAreLoggedAsFailedAndNotCaptured) {
  server.ServeHtml("/ok", TitledPage("Gut"));
  // The last entry names the port and page of the running server, so its failure is not explained
  // by a page that does not exist.
  const std::vector<std::string> refused{"http://127.0.0.1:1/", "http://127.0.0.1:25/",
                                         "http://127.0.0.1:6000/",
                                         "http://0.0.0.0:" + std::to_string(server.port()) + "/ok"};
  std::string lines;
  for (const std::string& address : refused) lines += address + "\n";
  RunBatch(lines + server.Url("/ok"));
  ASSERT_TRUE(RunUntil([&] { return Captured(server.Url("/ok")); }, 60000));
  for (const std::string& address : refused) {
    EXPECT_EQ(
        Count("Seite nicht geladen: " + address + " (der Browser hat die Adresse nicht geladen)"),
        1)
        << address;
    EXPECT_FALSE(ThumbExists(address)) << address;
  }
  // The view still shows the blank page after a refusal, and that must not be captured in place of
  // the address.
  EXPECT_FALSE(ThumbExists("about:blank"));
  EXPECT_EQ(Count("Download Finish!!!"), 1);
}

TEST_F(BatchRunTest, AnAddressThatIsADownloadIsNoPageAndNothingIsCaptured) {
  server.ServeHtml("/before", TitledPage("Vorher"));
  // The content type makes this a download, so no new page ever replaces "/before" in the view.
  server.Serve("/data.bin", {200, "application/octet-stream", std::string(100000, 'x'), {}});
  server.ServeHtml("/after", TitledPage("Danach"));
  RunBatch(server.Url("/before") + "\n" + server.Url("/data.bin") + "\n" + server.Url("/after"));
  ASSERT_TRUE(RunUntil([&] { return Captured(server.Url("/after")); }, 60000));
  EXPECT_TRUE(ThumbExists(server.Url("/before")));
  EXPECT_FALSE(ThumbExists(server.Url("/data.bin")));
  // The page before stayed in view and was not captured a second time.
  EXPECT_EQ(Count("Download Finish!!!"), 2);
  EXPECT_TRUE(Logged("Seite nicht geladen: " + server.Url("/data.bin") +
                     " (keine Seite, sondern ein Download)"));
}

TEST_F(BatchRunTest, AddressWithoutSchemeIsLoadedAsHttp) {
  server.ServeHtml("/plain", TitledPage("Ohne Schema"));
  const std::string withoutScheme = server.Url("/plain").substr(std::string("http://").size());
  RunBatch(withoutScheme);
  ASSERT_TRUE(RunUntil([&] { return Captured(server.Url("/plain")); }, 60000));
}

TEST_F(BatchRunTest, LinksThatOpenWindowsOrDownloadsChangeNothing) {
  server.ServeHtml("/links", TitledPage("Links", "",
                                        "<a id='w' href='/other' target='_blank'>w</a>"
                                        "<a id='d' href='/file.bin'>d</a>"));
  server.Serve("/file.bin", {200,
                             "application/octet-stream",
                             std::string(1000, 'x'),
                             {{"Content-Disposition", "attachment; filename=file.bin"}}});
  server.ServeHtml("/other", TitledPage("Other"));
  program->browser().Navigate(server.Url("/links"));
  // The links can be clicked only when the page is there, and waiting for its capture ensures
  // that.
  ASSERT_TRUE(RunUntil([&] { return Captured(server.Url("/links")); }, 60000));
  const std::string script =
      "document.getElementById('w').click(); document.getElementById('d').click();";
  // The call returns before the script has run and no callback is given, so the two log lines
  // below are the sign that both clicks were handled.
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(program->browser().widget().gobj()),
                                      script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
  ASSERT_TRUE(RunUntil(
      [&] { return Logged("Cancel New Window") && Logged("Webbrowser1FileDownload: "); }, 20000));
  ::vistrel::testing::RunFor(500);
  // The half second before this gives a wrong navigation time to happen. The view must still be on
  // the same page, and the server must not have been asked for the link's target.
  EXPECT_EQ(program->browser().LocationURL(), server.Url("/links"));
  EXPECT_FALSE(server.WasRequested("/other"));
}

TEST_F(BatchRunTest, PageWhoseProcessStopsAnsweringEndsLikeANavigationErrorAndTheQueueGoesOn) {
  // The script never ends, so the page never finishes loading and its process answers nothing
  // more.
  server.ServeHtml("/hang", "<html><body>busy<script>while (true) {}</script></body></html>");
  server.ServeHtml("/after", TitledPage("Danach"));
  RunBatch(server.Url("/hang") + "\n" + server.Url("/after"));
  // Waits longer than the other tests, because the program first has to give the hanging page up
  // before it can go on.
  ASSERT_TRUE(RunUntil([&] { return Captured(server.Url("/after")); }, 90000));
  EXPECT_TRUE(Logged("WebBrowser1NavigateError: " + server.Url("/hang")));
  EXPECT_FALSE(ThumbExists(server.Url("/hang")));
  EXPECT_EQ(program->window().get_title(), "Danach");
}

TEST_F(BatchRunTest, CrashedPageProcessEndsLikeANavigationErrorAndTheViewRecovers) {
  server.ServeHtml("/first", TitledPage("Erste"));
  server.ServeHtml("/second", TitledPage("Zweite"));
  program->browser().Navigate(server.Url("/first"));
  ASSERT_TRUE(RunUntil([&] { return Captured(server.Url("/first")); }, 60000));
  program->captureService().queue().setBusy(true);  // as if the page had come from the queue
  webkit_web_view_terminate_web_process(WEBKIT_WEB_VIEW(program->browser().widget().gobj()));
  // The flag was set by hand above, so this wait ends only when the handling of the crash clears
  // it. If it stayed set, the queue would go on waiting for a page that no longer exists.
  ASSERT_TRUE(RunUntil([&] { return !program->captureService().queue().busy(); }, 20000));
  EXPECT_TRUE(Logged("WebBrowser1NavigateError: " + server.Url("/first")));
  // Uses the same view again, which shows that it can load and capture after its process was
  // ended.
  RunBatch(server.Url("/second"));
  ASSERT_TRUE(RunUntil([&] { return Captured(server.Url("/second")); }, 60000));
}

}  // namespace
}  // namespace vistrel

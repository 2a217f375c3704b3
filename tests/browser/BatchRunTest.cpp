// Batches run through the real main window against pages served on loopback.
#include <glib.h>
#include <webkit2/webkit2.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/Log.h"
#include "app/Program.h"
#include "app/TModule.h"
#include "app/TVistrelWnd.h"
#include "app/Timer.h"
#include "snapshot/SnapshotNaming.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/TempDir.h"

namespace vistrel {
namespace {

using ::vistrel::testing::ConfigHome;
using ::vistrel::testing::LoopbackServer;
using ::vistrel::testing::RunUntil;
using ::vistrel::testing::TempDir;

// Puts the title into the body too, so each page has visible content of its own.
std::string Titled(const std::string& title, const std::string& body = "") {
  return "<!DOCTYPE html><html><head><title>" + title + "</title></head><body>" + title + body +
         "</body></html>";
}

// Starts the whole program for each test, with its own settings, output folder and server, and
// follows it from outside through its log lines and the thumbnails it writes.
class BatchRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes before the program is built, so its timers run at the test speed from the start.
    Timer::setTestSpeedup(4);
    // The settings are on disk before the program starts: thumbnails go to the temporary folder,
    // and level 5 lets through the lines the tests wait for.
    home.writeIni("[Config]\nSaveDirectory=sz:" + out.path() + "\nLoglevel=dword:5\n");
    program.emplace();
    VistrelWnd->show();
    Logr->setView([this](const std::string& line) { log.push_back(line); });
    ASSERT_TRUE(RunUntil([] { return VistrelWnd->Webbrowser1->ReadyState() == 4; }));
    // At every start the queue timer ticks once, finds nothing and goes off.
    ASSERT_TRUE(RunUntil([&] { return Logged("Timer2:Working:FStrings.Count=0"); }));
    EXPECT_FALSE(VistrelWnd->Queue.Timer2.enabled());
    EXPECT_TRUE(Logged("Loading: (about:blank)about:blank"));
    EXPECT_FALSE(Logged("Download Finish!!!"));
    // Needed because the tests take the same "FStrings.Count=0" line as the sign that their batch
    // is done. The one from the start would end that wait at once.
    log.clear();
  }
  void TearDown() override {
    // Ends the program while the log lines, to which the view appends, still exist. Left to the
    // destructor, log would go first, as it is declared after program.
    program.reset();
    // The speed is a static setting that outlives the program, so it has to be put back for other
    // tests.
    Timer::setTestSpeedup(1);
  }

  // Goes the way a user does: fill in the list, one address per line, show the batch and start it
  // through the actions. It returns without waiting, so callers run the loop until a log line or a
  // thumbnail appears.
  void RunBatch(const std::string& lines) {
    VistrelWnd->BatchEdit.get_buffer()->set_text(lines);
    Module->XPShowBatch.Execute();
    Module->XPCreateSnapshots.Execute();
  }

  // Compares whole lines, so "WebBrowser1NavigateError: " is found only when the address after it
  // is empty.
  bool Logged(const std::string& line) const {
    return std::find(log.begin(), log.end(), line) != log.end();
  }
  long Count(const std::string& line) const { return std::count(log.begin(), log.end(), line); }
  // A thumbnail is named after the MD5 of its address, which lets a test tell which address was
  // used for the capture.
  bool ThumbExists(const std::string& url) const {
    return g_file_test((out.path() + "/" + MD5Hex(url) + ".jpg").c_str(), G_FILE_TEST_IS_REGULAR);
  }

  ConfigHome home;
  TempDir out;
  LoopbackServer server;
  std::optional<Program> program;
  std::vector<std::string> log;
};

TEST_F(BatchRunTest, ThreeAddressesAreCapturedOneAfterTheOtherUnderTheirFinalAddresses) {
  server.ServeHtml("/a", Titled("Seite A"));
  // The redirect separates the address asked for from the one reached: the log must name "/b", the
  // thumbnail "/b-final".
  server.Serve("/b", {302, "text/html", "", {{"Location", "/b-final"}}});
  server.ServeHtml("/b-final", Titled("Seite B"));
  server.ServeHtml("/c", Titled("Seite C"));
  RunBatch(server.Url("/a") + "\n" + server.Url("/b") + "\n" + server.Url("/c"));
  ASSERT_TRUE(RunUntil([&] { return Logged("Timer2:Working:FStrings.Count=0"); }, 60000));
  // The redirected address counts once, not once for each of its two requests.
  EXPECT_EQ(Count("Download Finish!!!"), 3);
  for (const std::string path : {"/a", "/b", "/c"}) {
    EXPECT_TRUE(Logged("Navigate: " + server.Url(path))) << path;
  }
  EXPECT_TRUE(ThumbExists(server.Url("/a")));
  EXPECT_TRUE(ThumbExists(server.Url("/b-final")));
  EXPECT_TRUE(ThumbExists(server.Url("/c")));
  EXPECT_FALSE(Module->XPShowBrowser.checked());
  // Title and address bar show the last entry, which confirms that the list was worked through in
  // order.
  EXPECT_EQ(VistrelWnd->get_title(), "Seite C");
  EXPECT_EQ(VistrelWnd->AddressText(), server.Url("/c"));
  EXPECT_FALSE(VistrelWnd->Queue.Timer2.enabled());
  // The start-up navigation to the blank page is never captured.
  EXPECT_FALSE(ThumbExists("about:blank"));
}

TEST_F(BatchRunTest, FailedNavigationAndEmptyLineDoNotStallTheQueue) {
  server.ServeHtml("/ok", Titled("Gut"));
  // A port that was just free has nothing listening.
  std::string closed;
  {
    // Lives just long enough to be given a free port, which is closed again at the end of the
    // block.
    LoopbackServer gone;
    closed = gone.Url("/");
  }
  // The failing address and the empty line come first, so the good page is captured only if the
  // queue gets past both.
  RunBatch(closed + "\n\n" + server.Url("/ok"));
  ASSERT_TRUE(RunUntil([&] { return ThumbExists(server.Url("/ok")); }, 60000));
  EXPECT_TRUE(Logged("WebBrowser1NavigateError: " + closed));
  // The empty line runs through the same error path, with nothing after the colon.
  EXPECT_TRUE(Logged("WebBrowser1NavigateError: "));
  ASSERT_TRUE(RunUntil([&] { return Logged("Timer2:Working:FStrings.Count=0"); }, 20000));
}

TEST_F(BatchRunTest, AddressWithoutSchemeIsLoadedAsHttp) {
  server.ServeHtml("/plain", Titled("Ohne Schema"));
  // Leaves "host:port/plain". The port's colon must not be mistaken for the end of a scheme.
  const std::string withoutScheme = server.Url("/plain").substr(std::string("http://").size());
  RunBatch(withoutScheme);
  ASSERT_TRUE(RunUntil([&] { return ThumbExists(server.Url("/plain")); }, 60000));
}

TEST_F(BatchRunTest, LinksThatOpenWindowsOrDownloadsChangeNothing) {
  server.ServeHtml("/links", Titled("Links", "<a id='w' href='/other' target='_blank'>w</a>"
                                             "<a id='d' href='/file.bin'>d</a>"));
  // Both the content type and the attachment header mark this as a download and not as a page to
  // show.
  server.Serve("/file.bin", {200, "application/octet-stream", std::string(1000, 'x'),
                             {{"Content-Disposition", "attachment; filename=file.bin"}}});
  server.ServeHtml("/other", Titled("Other"));
  VistrelWnd->Webbrowser1->Navigate(server.Url("/links"));
  // Waits for the capture, so the page is loaded and its links exist before the script clicks
  // them.
  ASSERT_TRUE(RunUntil([&] { return ThumbExists(server.Url("/links")); }, 60000));
  const std::string script =
      "document.getElementById('w').click(); document.getElementById('d').click();";
  // No callback is passed: the effect of the clicks is read from the log, not from the script's
  // result.
  webkit_web_view_evaluate_javascript(
      WEBKIT_WEB_VIEW(VistrelWnd->Webbrowser1->widget().gobj()), script.c_str(), -1, nullptr,
      nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(RunUntil([&] { return Logged("Cancel New Window") && Logged("Webbrowser1FileDownload: "); },
                       20000));
  ::vistrel::testing::RunFor(500);
  // Checked only after the loop has run on for a while, to give an unwanted navigation time to
  // show.
  EXPECT_EQ(VistrelWnd->Webbrowser1->LocationURL(), server.Url("/links"));
  // The new window is cancelled before its page is even fetched.
  EXPECT_FALSE(server.WasRequested("/other"));
}

}  // namespace
}  // namespace vistrel

// Batches run through the real main window against pages served on loopback.
#include <glib.h>
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "app/CommandSet.h"
#include "app/MainWindow.h"
#include "app/Program.h"
#include "base/Log.h"
#include "base/Timer.h"
#include "snapshot/SnapshotNaming.h"
#include "support/ConnectionRefused.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/RunningProgram.h"
#include "support/TempDir.h"

namespace vistrel {
namespace {

using ::vistrel::testing::LoopbackServer;
using ::vistrel::testing::RunUntil;
using ::vistrel::testing::TitledPage;

class BatchRunTest : public ::vistrel::testing::RunningProgram {
 protected:
  void SetUp() override {
    RunningProgram::SetUp();
    ASSERT_TRUE(RunUntil([&] { return program->browser().readyState() == ReadyState::Complete; }));
    // At every start the queue timer ticks once, finds nothing and goes off.
    ASSERT_TRUE(RunUntil([&] { return Logged("Timer2:Working:FStrings.Count=0"); }));
    EXPECT_FALSE(program->window().queue().queueTimer().enabled());
    EXPECT_TRUE(Logged("Loading: (about:blank)about:blank"));
    EXPECT_FALSE(Logged("Download Finish!!!"));
    log.clear();
  }

  void RunBatch(const std::string& lines) {
    program->window().batchList().get_buffer()->set_text(lines);
    program->commands().XPShowBatch.Execute();
    // In the batch view the first item of "Ausführen" starts the batch.
    program->window().runBarItems().front().button->clicked();
  }
};

TEST_F(BatchRunTest, ThreeAddressesAreCapturedOneAfterTheOtherUnderTheirFinalAddresses) {
  server.ServeHtml("/a", TitledPage("Seite A"));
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
  EXPECT_FALSE(program->commands().XPShowBrowser.checked());
  EXPECT_EQ(program->window().get_title(), "Seite C");
  EXPECT_EQ(program->window().addressText(), server.Url("/c"));
  EXPECT_FALSE(program->window().queue().queueTimer().enabled());
  // The start-up navigation to the blank page is never captured.
  EXPECT_FALSE(ThumbExists("about:blank"));
}

TEST_F(BatchRunTest, FailedNavigationAndEmptyLineDoNotStallTheQueue) {
  server.ServeHtml("/ok", TitledPage("Gut"));
  // A port that was just free has nothing listening.
  std::string closed;
  {
    LoopbackServer gone;
    closed = gone.Url("/");
  }
  RunBatch(closed + "\n\n" + server.Url("/ok"));
  ASSERT_TRUE(RunUntil([&] { return Captured(server.Url("/ok")); }, 60000));
  EXPECT_TRUE(Logged("WebBrowser1NavigateError: " + closed));
  EXPECT_TRUE(Logged("WebBrowser1NavigateError: "));
  ASSERT_TRUE(RunUntil([&] { return Logged("Timer2:Working:FStrings.Count=0"); }, 20000));
  // Why is logged; the engine's error page is never captured as the page.
  const std::string why = "Seite nicht geladen: " + closed + " (";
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

TEST_F(BatchRunTest, AnAddressThatIsADownloadIsNoPageAndNothingIsCaptured) {
  server.ServeHtml("/before", TitledPage("Vorher"));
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
  ASSERT_TRUE(RunUntil([&] { return Captured(server.Url("/links")); }, 60000));
  const std::string script =
      "document.getElementById('w').click(); document.getElementById('d').click();";
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(program->browser().widget().gobj()),
                                      script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
  ASSERT_TRUE(RunUntil(
      [&] { return Logged("Cancel New Window") && Logged("Webbrowser1FileDownload: "); }, 20000));
  ::vistrel::testing::RunFor(500);
  EXPECT_EQ(program->browser().LocationURL(), server.Url("/links"));
  EXPECT_FALSE(server.WasRequested("/other"));
}

TEST_F(BatchRunTest, PageWhoseProcessStopsAnsweringEndsLikeANavigationErrorAndTheQueueGoesOn) {
  server.ServeHtml("/hang", "<html><body>busy<script>while (true) {}</script></body></html>");
  server.ServeHtml("/after", TitledPage("Danach"));
  RunBatch(server.Url("/hang") + "\n" + server.Url("/after"));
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
  program->window().queue().setBusy(true);  // as if the page had come from the queue
  webkit_web_view_terminate_web_process(WEBKIT_WEB_VIEW(program->browser().widget().gobj()));
  ASSERT_TRUE(RunUntil([&] { return !program->window().queue().busy(); }, 20000));
  EXPECT_TRUE(Logged("WebBrowser1NavigateError: " + server.Url("/first")));
  RunBatch(server.Url("/second"));
  ASSERT_TRUE(RunUntil([&] { return Captured(server.Url("/second")); }, 60000));
}

}  // namespace
}  // namespace vistrel

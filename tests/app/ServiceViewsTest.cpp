// Requests served on the HTTP service's own views, through the whole program.
#include <gtest/gtest.h>

#include <future>
#include <string>

#include "app/MainWindow.h"
#include "app/Program.h"
#include "browser/BrowserEngine.h"
#include "server/HttpService.h"
#include "snapshot/ServiceViewPool.h"
#include "support/HttpClient.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/RunningProgram.h"

namespace vistrel {
namespace {

using ::vistrel::testing::LoopbackServer;
using ::vistrel::testing::ParseReply;
using ::vistrel::testing::Ready;
using ::vistrel::testing::RunUntil;
using ::vistrel::testing::TitledPage;

class ServiceViewsTest : public ::vistrel::testing::RunningProgram {
 protected:
  void SetUp() override {
    extraConfig = "ServiceViews=dword:2\nQueueInterval=dword:20\nReadyInterval=dword:20\n";
    RunningProgram::SetUp();
    ASSERT_NE(program->serviceViews(), nullptr);
    ASSERT_EQ(program->serviceViews()->views(), 2u);
    ASSERT_TRUE(RunUntil([&] { return program->httpService().active(); }, 20000));
  }

  std::future<std::string> Ask(const std::string& path) {
    return ::vistrel::testing::SendAsync(
        program->httpService().port(),
        "GET /?url=" + server.Url(path) + " HTTP/1.1\r\nHost: x\r\n\r\n");
  }

  // Runs the loop until the answer is there, watching that the window's
  // browser and address bar never take a request's address meanwhile.
  bool AnsweredWatchingWindow(std::future<std::string>& answer, int timeoutMs) {
    return RunUntil(
        [&] {
          WatchWindow();
          return Ready(answer);
        },
        timeoutMs);
  }

  void WatchWindow() {
    const std::string site = server.Url("/");
    if (program->window().addressText().find(site) != std::string::npos) windowShowedRequest = true;
    if (program->browser().LocationURL().find(site) != std::string::npos)
      windowShowedRequest = true;
  }

  static void ExpectThumbnail(std::future<std::string>& answer, const std::string& what) {
    const auto reply = ParseReply(answer.get());
    EXPECT_EQ(reply.status, 200) << what;
    EXPECT_EQ(reply.Header("content-type"), "image/jpeg") << what;
  }

  bool windowShowedRequest = false;
};

// A page whose server answers late holds only its own client: a second
// request is answered on the other view while the first still waits, and
// neither address ever reaches the window's browser or its address bar.
TEST_F(ServiceViewsTest, ASlowPageDoesNotDelayASecondRequest) {
  LoopbackServer::Response slow;
  slow.body = TitledPage("Langsam");
  slow.delayMs = 8000;
  server.Serve("/slow", slow);
  server.ServeHtml("/quick", TitledPage("Schnell"));

  auto first = Ask("/slow");
  ASSERT_TRUE(RunUntil([&] { return server.WasRequested("/slow"); }, 20000));
  auto second = Ask("/quick");
  ASSERT_TRUE(AnsweredWatchingWindow(second, 60000));
  EXPECT_FALSE(Ready(first)) << "the quick page waited for the slow one";
  ExpectThumbnail(second, "/quick");
  ASSERT_TRUE(AnsweredWatchingWindow(first, 60000));
  ExpectThumbnail(first, "/slow");
  EXPECT_TRUE(RunUntil([&] { return ThumbExists(server.Url("/slow")); }, 20000));
  EXPECT_TRUE(ThumbExists(server.Url("/quick")));
  // The blank page each view goes back to is never captured.
  EXPECT_FALSE(ThumbExists("about:blank"));
  WatchWindow();
  EXPECT_FALSE(windowShowedRequest);
  EXPECT_EQ(program->browser().LocationURL(), "about:blank");
}

// A request whose client closes its connection while both views are busy
// is dropped: its page is never asked for, and the views go on serving.
TEST_F(ServiceViewsTest, ARequestClosedBeforeItsCaptureIsNeverNavigated) {
  LoopbackServer::Response slow;
  slow.body = TitledPage("Langsam");
  slow.delayMs = 3000;
  server.Serve("/slow-1", slow);
  server.Serve("/slow-2", slow);
  server.ServeHtml("/closed", TitledPage("Verlassen"));
  server.ServeHtml("/after", TitledPage("Danach"));

  auto first = Ask("/slow-1");
  auto second = Ask("/slow-2");
  ASSERT_TRUE(RunUntil(
      [&] { return server.WasRequested("/slow-1") && server.WasRequested("/slow-2"); }, 20000));
  {
    ::vistrel::testing::ClientSocket quitter("127.0.0.1", program->httpService().port());
    ASSERT_TRUE(
        quitter.Send("GET /?url=" + server.Url("/closed") + " HTTP/1.1\r\nHost: x\r\n\r\n"));
    ASSERT_TRUE(RunUntil([&] { return program->serviceViews()->waiting() == 1; }, 20000));
  }
  ASSERT_TRUE(RunUntil([&] { return Ready(first) && Ready(second); }, 60000));
  ExpectThumbnail(first, "/slow-1");
  ExpectThumbnail(second, "/slow-2");
  auto after = Ask("/after");
  ASSERT_TRUE(RunUntil([&] { return Ready(after); }, 60000));
  ExpectThumbnail(after, "/after");
  EXPECT_TRUE(Logged("Dropped, nobody waits: " + server.Url("/closed")));
  EXPECT_FALSE(server.WasRequested("/closed"));
  EXPECT_FALSE(ThumbExists(server.Url("/closed")));
}

}  // namespace
}  // namespace vistrel

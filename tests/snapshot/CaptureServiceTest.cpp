// The HTTP road through the capture service and a real browser, with no main
// window: the service alone queues, loads, captures and answers.
#include <glib.h>
#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "browser/BrowserEngine.h"
#include "server/HttpService.h"
#include "server/ServiceWording.h"
#include "settings/Settings.h"
#include "snapshot/CaptureService.h"
#include "snapshot/CaptureState.h"
#include "snapshot/SnapshotEngine.h"
#include "support/HttpClient.h"
#include "support/ImageFiles.h"
#include "support/LoopbackPorts.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/TempDir.h"
#include "support/TestPages.h"

namespace vistrel {
namespace {

using namespace vistrel::testing;

// The service's log lines as plain parts; their wording is tested elsewhere.
class PlainWording : public ServiceWording {
 public:
  std::string Refused(const RefusedRequest& request) const override {
    return "refused " + request.client;
  }
  std::string Failed(const std::exception& error) const override { return error.what(); }
  std::string FailedUnknown() const override { return "failed"; }
};

class CaptureServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home.writeIni("[Config]\nSaveDirectory=sz:" + shots.path() + "\n");
    server.ServeHtml("/red", ColourPage("#ff0000"));
    server.ServeHtml("/blue", ColourPage("#0000ff"));
    window.set_default_size(640, 480);
    window.add(browser.widget());
    window.show_all();
    HttpService::Tuning tuning;
    tuning.timings = ServiceTimings{0, 50, 1200};
    tuning.bindAddress = "127.0.0.1";
    http.emplace(tuning, std::make_unique<PlainWording>());
    http->setHost(&service);
    http->Start(0);
  }
  void TearDown() override { http->Stop(); }

  std::future<std::string> Ask(const std::string& url) {
    return SendAsync(http->port(), "GET /?url=" + url + " HTTP/1.1\r\nHost: x\r\n\r\n");
  }

  HttpReply Answer(std::future<std::string>& answer) {
    EXPECT_TRUE(RunUntil([&] { return Ready(answer); }, 90000)) << "no answer";
    return ParseReply(Ready(answer) ? answer.get() : std::string());
  }

  // The colour in the middle of a JPEG answer, as red, green, blue.
  std::vector<int> Middle(const HttpReply& reply) {
    const std::string path = shots.file("answer.jpg");
    std::ofstream(path, std::ios::binary) << reply.body;
    const std::optional<Bitmap> image = ReadJpeg(path);
    if (!image) return {};
    const std::uint8_t* pixel = image->row(image->height() / 2) + 3 * (image->width() / 2);
    return {pixel[2], pixel[1], pixel[0]};
  }

  static bool Near(const std::vector<int>& colour, const std::vector<int>& expected) {
    if (colour.size() != expected.size()) return false;
    for (std::size_t i = 0; i < colour.size(); ++i) {
      if (std::abs(colour[i] - expected[i]) > 8) return false;
    }
    return true;
  }

  ConfigHome home;
  TempDir shots;
  LoopbackServer server;
  Gtk::Window window;
  BrowserEngine browser;
  Settings settings;
  CaptureState state;
  SnapshotEngine snapshots{browser, settings, state};
  CaptureService service{browser, snapshots, state, 1, CapturePacing{20, 20}};
  std::optional<HttpService> http;
};

TEST_F(CaptureServiceTest, RequestsInParallelEachGetTheirOwnPage) {
  auto red = Ask(server.Url("/red"));
  auto blue = Ask(server.Url("/blue"));
  const HttpReply redReply = Answer(red);
  const HttpReply blueReply = Answer(blue);
  ASSERT_EQ(redReply.status, 200);
  ASSERT_EQ(blueReply.status, 200);
  EXPECT_EQ(redReply.Header("content-type"), "image/jpeg");
  EXPECT_TRUE(Near(Middle(redReply), {255, 0, 0}));
  EXPECT_TRUE(Near(Middle(blueReply), {0, 0, 255}));
  // Each ticket is released with its answer, and nothing waits any more.
  EXPECT_TRUE(RunUntil([&] { return !service.Working(); }, 20000));
}

TEST_F(CaptureServiceTest, AnAddressThatCannotBeLoadedIsAFailedLoadAndTheNextIsServed) {
  std::vector<std::string> failures;
  service.loadFailed.connect(
      [&](const std::string& url, CaptureProblem, const std::string&) { failures.push_back(url); });
  const std::string closed = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/";
  auto failed = Ask(closed);
  EXPECT_EQ(Answer(failed).status, 502);
  EXPECT_EQ(failures, std::vector<std::string>{closed});
  // A port the engine keeps closed ends on the blank page, which is no page of it.
  auto refused = Ask("http://127.0.0.1:1/");
  EXPECT_EQ(Answer(refused).status, 502);
  auto red = Ask(server.Url("/red"));
  const HttpReply reply = Answer(red);
  ASSERT_EQ(reply.status, 200);
  EXPECT_TRUE(Near(Middle(reply), {255, 0, 0}));
}

// A capture that makes no thumbnail is answered 500 with the reason its log
// line gives, as the README promises, not with a text of its own.
TEST_F(CaptureServiceTest, ACaptureWithoutThumbnailIsAnsweredWithItsReason) {
  struct Case {
    const char* filter;
    double width;
    const char* body;
  };
  const Case cases[] = {
      {"lanczos3", 1, "lanczos3 not found"},
      {"Triangle", 10000000, "Filterbreite zu groß"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    settings.SetFilterName(c.filter);
    settings.SetFilterWidth(c.width);
    auto answer = Ask(server.Url("/red"));
    const HttpReply reply = Answer(answer);
    EXPECT_EQ(reply.status, 500);
    EXPECT_EQ(reply.body, c.body);
  }
}

}  // namespace
}  // namespace vistrel

// The whole program against pages that will not keep still: a server that
// never answers, frames that navigate after the load, and a soak of pages
// that move on at random moments while they are being captured.
#include <glib.h>
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/CommandSet.h"
#include "app/LocalizedServiceWording.h"
#include "app/MainWindow.h"
#include "app/Program.h"
#include "base/Log.h"
#include "server/HttpService.h"
#include "snapshot/CaptureService.h"
#include "snapshot/SnapshotEngine.h"
#include "snapshot/SnapshotNaming.h"
#include "support/HttpClient.h"
#include "support/ImageFiles.h"
#include "support/LoopbackPorts.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"

namespace vistrel {
namespace {

using ::vistrel::testing::ConfigHome;
using ::vistrel::testing::LoopbackServer;
using ::vistrel::testing::RunUntil;
using ::vistrel::testing::TempDir;

// A page filled with one colour, with a script of its own.
std::string Page(const std::string& colour, const std::string& body = "") {
  return "<!DOCTYPE html><html><head><style>html,body{margin:0;height:100%;background:" + colour +
         "}iframe{border:0;display:block;width:100%;height:100%}</style></head><body>" + body +
         "</body></html>";
}

// The colour that dominates a pixel, by name.
std::string ColourName(const Bitmap& bitmap, int x, int y) {
  const std::uint8_t* p = bitmap.row(y) + 3 * x;
  const int b = p[0], g = p[1], r = p[2];
  if (r > 200 && g < 60 && b < 60) return "red";
  if (g > 200 && r < 60 && b < 60) return "green";
  if (b > 200 && r < 60 && g < 60) return "blue";
  return "other";
}

class CaptureGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home.writeIni("[Config]\nSaveDirectory=sz:" + out.path() +
                  "\nLoglevel=dword:" + std::to_string(loglevel) + "\n" +
                  ::vistrel::testing::FreeHttpPortLine() + extraConfig);
    program.emplace(ProgramOptions{reporter, speedup});
    program->window().show();
    program->logger().setView([this](const std::string& line) { log.push_back(line); });
    // At start the queue timer ticks once, finds nothing and goes off.
    ASSERT_TRUE(
        RunUntil([&] { return !program->captureService().queue().queueTimer().enabled(); }, 20000));
  }
  void TearDown() override { program.reset(); }

  void RunBatch(const std::vector<std::string>& addresses) {
    std::string lines;
    for (const auto& address : addresses) lines += address + "\n";
    program->window().batchList().get_buffer()->set_text(lines);
    program->commands().XPCreateSnapshots.Execute();
  }

  bool Logged(const std::string& line) const {
    return std::find(log.begin(), log.end(), line) != log.end();
  }
  long CountStarting(const std::string& prefix) const {
    return std::count_if(log.begin(), log.end(),
                         [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  }
  std::string ThumbPath(const std::string& url) const {
    return out.path() + "/" + MD5Hex(url) + ".jpg";
  }
  // The colour of the thumbnail written for the address, at a point given as
  // fractions of its size.
  std::string ThumbColour(const std::string& url, double fx = 0.5, double fy = 0.5) const {
    const std::optional<Bitmap> thumb = ::vistrel::testing::ReadJpeg(ThumbPath(url));
    if (!thumb) return "no file";
    return ColourName(*thumb, static_cast<int>(thumb->width() * fx),
                      static_cast<int>(thumb->height() * fy));
  }
  bool Idle() {
    return !program->snapshots().Capturing() && !program->captureService().queue().busy() &&
           !program->captureService().queue().queueTimer().enabled();
  }

  std::string extraConfig;
  int loglevel = 5;
  unsigned speedup = 4;
  ConfigHome home;
  TempDir out;
  LoopbackServer server;
  std::shared_ptr<::vistrel::testing::RecordingReporter> reporter =
      std::make_shared<::vistrel::testing::RecordingReporter>();
  std::optional<Program> program;
  std::vector<std::string> log;
};

class LoadTimeoutProgramTest : public CaptureGuardTest {
 protected:
  void SetUp() override {
    extraConfig = "LoadTimeout=dword:2\n";
    LoopbackServer::Response silent;
    silent.neverAnswer = true;
    server.Serve("/silent", silent);
    server.ServeHtml("/ok", Page("#00ff00"));
    CaptureGuardTest::SetUp();
  }
};

TEST_F(LoadTimeoutProgramTest, ABatchGoesOnPastAServerThatNeverAnswers) {
  const std::string silent = server.Url("/silent");
  const std::string ok = server.Url("/ok");
  RunBatch({silent, ok});
  ASSERT_TRUE(
      RunUntil([&] { return g_file_test(ThumbPath(ok).c_str(), G_FILE_TEST_EXISTS); }, 60000));
  ASSERT_TRUE(RunUntil([&] { return Idle(); }, 20000));
  EXPECT_TRUE(Logged("Load timeout: " + silent + " still loading after 2 s, stopped"));
  EXPECT_EQ(ThumbColour(ok), "green");
  EXPECT_FALSE(g_file_test(ThumbPath(silent).c_str(), G_FILE_TEST_EXISTS));
  EXPECT_EQ(CountStarting("CreateSnapshot: 1"), 1);
  EXPECT_TRUE(reporter->messages.empty());
}

TEST_F(LoadTimeoutProgramTest, AnHttpRequestForItGets502AndTheNextItsThumbnail) {
  HttpService::Tuning tuning;
  tuning.timings = ServiceTimings{100, 50, 100};
  tuning.bindAddress = "127.0.0.1";
  HttpService service(tuning, std::make_unique<LocalizedServiceWording>(program->localization()));
  service.setHost(&program->captureService());
  service.Start(0);
  auto request = [&](const std::string& url) {
    auto answer = ::vistrel::testing::SendAsync(
        service.port(), "GET /?url=" + url + " HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_TRUE(RunUntil([&] { return ::vistrel::testing::Ready(answer); }, 60000));
    return ::vistrel::testing::ParseReply(answer.get());
  };
  const auto failed = request(server.Url("/silent"));
  EXPECT_EQ(failed.status, 502);
  EXPECT_EQ(failed.Header("content-type"), "text/html");
  EXPECT_TRUE(failed.body.empty());
  EXPECT_TRUE(
      Logged("Load timeout: " + server.Url("/silent") + " still loading after 2 s, stopped"));
  const auto thumbnail = request(server.Url("/ok"));
  EXPECT_EQ(thumbnail.status, 200);
  EXPECT_EQ(thumbnail.Header("content-type"), "image/jpeg");
  EXPECT_GT(thumbnail.body.size(), 100u);
}

TEST_F(CaptureGuardTest, AFrameThatNavigatesAfterTheLoadIsCapturedOnceItHasFinished) {
  server.ServeHtml("/framed", Page("#ffffff", "<iframe src='/red'></iframe>"));
  server.ServeHtml("/red", Page("#ff0000"));
  LoopbackServer::Response slowGreen;
  slowGreen.body = Page("#00ff00");
  slowGreen.delayMs = 1500;
  server.Serve("/slow-green", slowGreen);
  const std::string url = server.Url("/framed");
  program->browser().Navigate(url);
  ASSERT_TRUE(RunUntil(
      [&] { return CountStarting("Overall Time: ") == 1 && !program->snapshots().Capturing(); },
      60000));
  EXPECT_EQ(ThumbColour(url), "red");
  // The page is complete and captured; now its frame moves on, slowly.
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(program->browser().widget().gobj()),
                                      "document.querySelector('iframe').src = '/slow-green'", -1,
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(RunUntil([&] { return CountStarting("Overall Time: ") == 2; }, 60000));
  ASSERT_TRUE(RunUntil([&] { return !program->snapshots().Capturing(); }, 20000));
  // The second capture came once the frame had its new page, not before.
  EXPECT_EQ(ThumbColour(url), "green");
  ::vistrel::testing::RunFor(1500);
  EXPECT_EQ(CountStarting("Overall Time: "), 2);
  EXPECT_EQ(reporter->messages, std::vector<std::string>{});
}

// ---- the soak ------------------------------------------------------------------

class CaptureSoakTest : public CaptureGuardTest {
 protected:
  void SetUp() override {
    // Whole-page captures of tall pages take every step, and take long
    // enough for many pages to move on in the middle of one; faster timers
    // keep a hundred pages near a minute. Level 5 logs every navigation.
    extraConfig = "BrowserFullHeight=sz:1\nThumbWidth=dword:160\n";
    loglevel = 5;
    speedup = 3;
    CaptureGuardTest::SetUp();
  }

  // The first line from `from` on that is exactly `line`, or log.size().
  std::size_t Find(const std::string& line, std::size_t from = 0) const {
    return std::find(log.begin() + std::min(from, log.size()), log.end(), line) - log.begin();
  }
  // The first line from `from` on that starts with `prefix`, or log.size().
  std::size_t FindStarting(const std::string& prefix, std::size_t from = 0) const {
    return std::find_if(log.begin() + std::min(from, log.size()), log.end(),
                        [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }) -
           log.begin();
  }
  bool ThumbExists(const std::string& url) const {
    return g_file_test(ThumbPath(url).c_str(), G_FILE_TEST_EXISTS);
  }
  // The thumbnail shows one colour from its top to its bottom: a capture
  // that mixed strips of two pages would not.
  std::string ThumbColourThroughout(const std::string& url) const {
    const std::string top = ThumbColour(url, 0.5, 0.05);
    for (double fy : {0.5, 0.95}) {
      if (ThumbColour(url, 0.5, fy) != top) return "mixed";
    }
    return top;
  }
};

// Moves the page on once the capture hides its scrollbars: a move that
// always falls inside a capture, where random moments may miss.
std::string MoveWhenCaptured(const std::string& next) {
  return "<script>new MutationObserver(() => { if (document.body.style.overflowY === "
         "'hidden') location.href = '" +
         next + "'; }).observe(document.body, {attributes: true});</script>";
}

// Moves the page on at a moment after its load.
std::string MoveAfter(const std::string& next, int ms) {
  return "<script>onload = () => setTimeout(() => location.href = '" + next + "', " +
         std::to_string(ms) + ")</script>";
}

// Each page i is red and moves on to the blue page i: every fifth page once
// its capture has begun, the others between 0 and 1 s after their load, at
// moments drawn from a seeded generator (VISTREL_SOAK_SEED picks another
// seed). Whatever moment the move hits (before the capture, during one of
// its steps, or after it) a thumbnail named after an address shows that
// address's colour, and an address without one is accounted for by the log.
TEST_F(CaptureSoakTest, AHundredPagesThatMoveOnAtRandomMomentsAreEachCapturedAsThemselves) {
  constexpr int kPages = 100;
  unsigned seed = 13;
  if (const char* chosen = std::getenv("VISTREL_SOAK_SEED"))
    seed = std::strtoul(chosen, nullptr, 10);
  RecordProperty("seed", static_cast<int>(seed));
  std::cout << "soak seed " << seed << std::endl;
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> moment(0, 1000);
  std::vector<std::string> pages, moved;
  std::vector<bool> forced;
  for (int i = 0; i < kPages; ++i) {
    const std::string page = "/page/" + std::to_string(i);
    const std::string next = "/moved/" + std::to_string(i);
    forced.push_back(i % 5 == 2);
    const int ms = moment(random);  // drawn for every page, so seeds keep their moments
    server.ServeHtml(
        page, Page("#ff0000", "<div style='height:1500px'></div>" +
                                  (forced.back() ? MoveWhenCaptured(next) : MoveAfter(next, ms))));
    server.ServeHtml(next, Page("#0000ff"));
    pages.push_back(server.Url(page));
    moved.push_back(server.Url(next));
  }
  RunBatch(pages);
  // The batch has ended once every address is taken and the page it left
  // shown has moved on by itself and been captured there.
  ASSERT_TRUE(RunUntil(
      [&] {
        const std::string shown = program->browser().LocationURL();
        return Idle() && program->captureService().queue().pending().empty() &&
               shown.rfind(server.Url("/moved/"), 0) == 0 && ThumbExists(shown);
      },
      300000))
      << "the batch did not end; seed " << seed;

  int captured = 0, movedFirst = 0, passedOver = 0, movesDuringCaptures = 0;
  for (int i = 0; i < kPages; ++i) {
    SCOPED_TRACE("page " + std::to_string(i) + ", seed " + std::to_string(seed));
    if (ThumbExists(moved[i])) {
      EXPECT_EQ(ThumbColourThroughout(moved[i]), "blue");
    }
    const std::size_t navigated = Find("Navigate: " + pages[i]);
    ASSERT_LT(navigated, log.size()) << "the address was never loaded";
    const std::size_t nextNavigation = FindStarting("Navigate: ", navigated + 1);
    const std::size_t capture = Find("CreateSnapshot: 1" + pages[i], navigated);
    if (ThumbExists(pages[i])) {
      ++captured;
      EXPECT_EQ(ThumbColourThroughout(pages[i]), "red");
      ASSERT_LT(capture, log.size()) << "a thumbnail without its capture";
      const std::size_t captureEnd = FindStarting("Overall Time: ", capture);
      const bool movedDuring = Find("Loading: " + moved[i], capture) < captureEnd;
      movesDuringCaptures += movedDuring;
      if (forced[i]) {
        EXPECT_TRUE(movedDuring) << "a page made to move did not move in its capture";
      }
      continue;
    }
    // No thumbnail of its own: the page moved on by itself before it was
    // captured, or the page before moved on after its capture and took the
    // address's place, as a page the user opens would. Either shows in the
    // log right after the address's navigation; nothing else excuses it.
    EXPECT_EQ(capture, log.size()) << "captured, but no thumbnail";
    if (Find("Loading: " + moved[i], navigated) < nextNavigation) {
      ++movedFirst;
      EXPECT_TRUE(ThumbExists(moved[i])) << "the page it moved on to was not captured";
    } else {
      ++passedOver;
      EXPECT_TRUE(i > 0 && Find("Loading: " + moved[i - 1], navigated) < nextNavigation)
          << "the address was lost without a word in the log";
    }
  }
  std::cout << "soak: " << captured << " addresses captured as themselves, " << movedFirst
            << " moved on before their capture, " << passedOver
            << " taken over by the page before; " << movesDuringCaptures
            << " pages moved on during their capture" << std::endl;
  EXPECT_EQ(CountStarting("Snapshot failed"), 0);
  EXPECT_TRUE(reporter->messages.empty());

  // Afterwards a plain page is captured as it is, and nothing is left busy.
  server.ServeHtml("/plain", Page("#00ff00"));
  RunBatch({server.Url("/plain")});
  ASSERT_TRUE(RunUntil([&] { return ThumbExists(server.Url("/plain")); }, 30000));
  ASSERT_TRUE(RunUntil([&] { return Idle(); }, 20000));
  EXPECT_EQ(ThumbColourThroughout(server.Url("/plain")), "green");
  EXPECT_FALSE(program->captureService().queue().busy());
  EXPECT_FALSE(program->snapshots().Capturing());
}

}  // namespace
}  // namespace vistrel

// The engine's hold on navigations, the ready state of pages with frames and
// the load timeout, against pages served on loopback by the test itself.
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <vector>

#include "browser/BrowserEngine.h"
#include "support/EnumPrinters.h"
#include "support/LogCapture.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/TestPages.h"

namespace vistrel {
namespace {

using testing::ColourPage;
using testing::LoopbackServer;
using testing::RunFor;
using testing::RunUntil;

// An upper bound for waits that should succeed; a wait ends as soon as its condition holds, so a
// generous value costs time only in a failing test.
constexpr unsigned kWaitMs = 30000;

// Shows a real engine in a window and records the addresses it announces and those that time out.
// The engine is created with the members, before the constructor body puts its widget into the
// window, and the server is declared first so that it outlives the engine.
class PageLoadTest : public ::testing::Test {
 protected:
  PageLoadTest() {
    window.set_default_size(400, 300);
    window.add(engine->widget());
    window.show_all();
    engine->beforeNavigate.connect([this](const std::string& url) { before.push_back(url); });
    engine->loadTimedOut.connect([this](const std::string& url) { timedOut.push_back(url); });
    // GTK gives a widget a size of 1 by 1 until it is laid out, so a greater height shows that the
    // view has its real size. A constructor cannot use ASSERT_TRUE, hence EXPECT_TRUE.
    EXPECT_TRUE(RunUntil([&] { return engine->Size().height > 1; }, kWaitMs));
  }

  // Must return void because ASSERT_TRUE returns from the function it stands in. It leaves only
  // Load, so a calling test runs on after a failed load.
  void Load(const std::string& path) {
    engine->Navigate(server.Url(path));
    ASSERT_TRUE(RunUntil(
        [&] {
          // The address is checked as well because the page before may still be there, complete,
          // right after Navigate.
          return engine->readyState() == ReadyState::Complete && !engine->IsLoading() &&
                 engine->LocationURL() == server.Url(path);
        },
        kWaitMs))
        << "loading " << path << ", ready state " << engine->readyState();
  }

  // Runs a script in the page's own world, as the page's scripts would.
  void RunInPage(const std::string& script) {
    // No callback is given, so neither a result nor a script error comes back. The call returns
    // before the script has run, and tests have to wait for its effect.
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(engine->widget().gobj()), script.c_str(),
                                        -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  }

  // The colour at a point of what the view shows now.
  std::string ColourAt(int x, int y) {
    // Draw answers through a callback, so the loop has to run until the result is there. A failed
    // or missing drawing gives a text that equals no colour, which makes the comparison in the
    // test fail readably.
    std::optional<Result<Bitmap>> drawn;
    engine->Draw([&](Result<Bitmap> r) { drawn.emplace(std::move(r)); });
    if (!RunUntil([&] { return drawn.has_value(); }, kWaitMs) || !drawn->ok()) return "no drawing";
    // Each pixel takes four bytes with blue first, so the print below reads them backwards: bytes
    // ff 00 00 at p give #0000ff.
    const std::uint8_t* p = drawn->value().row(y) + 4 * x;
    // Room for the hash sign, six hex digits and the closing null.
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", p[2], p[1], p[0]);
    return text;
  }

  LoopbackServer server;
  Gtk::Window window;
  std::unique_ptr<BrowserEngine> engine = std::make_unique<BrowserEngine>();
  std::vector<std::string> before, timedOut;
};

struct HeldCase {
  const char* name;
  std::string page;      // moves on by itself shortly after its load
  const char* target;    // where it moves to
  bool replacesThePage;  // a main-frame navigation, not a frame's
};
// GoogleTest finds this overload by the argument's type and prints the name; without it a failure
// would show the raw bytes of the struct.
void PrintTo(const HeldCase& c, std::ostream* out) { *out << c.name; }

class HeldNavigationTest : public PageLoadTest, public ::testing::WithParamInterface<HeldCase> {
 protected:
  // Loads the page and holds its navigations as it completes, in the same
  // turn of the loop, before any timer of the page can move it on.
  void LoadAndHold(const std::string& path) {
    // A progress of -1 is taken as the end of the load. The holding check keeps a repeated signal
    // from taking a second hold, and the address check leaves out other pages.
    sigc::connection complete = engine->progressChange.connect([this, path](int progress, int) {
      if (progress == -1 && !hold.holding() && engine->LocationURL() == server.Url(path)) {
        hold = engine->HoldNavigations();
      }
    });
    engine->Navigate(server.Url(path));
    EXPECT_TRUE(RunUntil([&] { return hold.holding(); }, kWaitMs)) << "loading " << path;
    // Needed before the test ends its hold: in the frame case the address stays that of the start
    // page, so a later -1 would close the gate again.
    complete.disconnect();
  }

  NavigationGate::Hold hold;
};

TEST_P(HeldNavigationTest, WaitsWhileHeldAndGoesOnAfterwards) {
  const HeldCase& c = GetParam();
  server.ServeHtml("/start", c.page);
  server.ServeHtml("/frame", ColourPage("#ff0000"));
  server.ServeHtml(c.target, ColourPage("#0000ff"));
  LoadAndHold("/start");
  ASSERT_TRUE(hold.holding());
  EXPECT_EQ(engine->readyState(), ReadyState::Complete);
  const unsigned serial = engine->DocumentSerial();
  // The page asks to move on; it is announced, but nothing is fetched and
  // the page stays complete and the same.
  ASSERT_TRUE(
      RunUntil([&] { return !before.empty() && before.back() == server.Url(c.target); }, kWaitMs));
  RunFor(800);
  EXPECT_FALSE(server.WasRequested(c.target));
  EXPECT_EQ(engine->LocationURL(), server.Url("/start"));
  EXPECT_EQ(engine->readyState(), ReadyState::Complete);
  EXPECT_EQ(engine->DocumentSerial(), serial);

  hold.reset();
  ASSERT_TRUE(RunUntil([&] { return server.WasRequested(c.target); }, kWaitMs));
  ASSERT_TRUE(RunUntil([&] { return engine->readyState() == ReadyState::Complete; }, kWaitMs));
  if (c.replacesThePage) {
    ASSERT_TRUE(RunUntil([&] { return engine->LocationURL() == server.Url(c.target); }, kWaitMs));
    EXPECT_GT(engine->DocumentSerial(), serial);
  } else {
    EXPECT_EQ(engine->LocationURL(), server.Url("/start"));
  }
  EXPECT_EQ(ColourAt(20, 20), "#0000ff");
}

INSTANTIATE_TEST_SUITE_P(
    Navigations, HeldNavigationTest,
    ::testing::Values(
        HeldCase{"script",
                 ColourPage("#ff0000",
                            "<script>onload = () => setTimeout(() => "
                            "location.href = '/next', 500)</script>"),
                 "/next", true},
        HeldCase{"refresh",
                 "<!DOCTYPE html><html><head><meta http-equiv='refresh' content='1;url=/next'>"
                 "<style>html,body{margin:0;background:#ff0000}</style></head></html>",
                 "/next", true},
        HeldCase{"frame",
                 "<!DOCTYPE html><html><head><style>html,body{margin:0}iframe{border:0;"
                 "width:100px;height:100px}</style></head><body><iframe src='/frame'></iframe>"
                 "<script>onload = () => setTimeout(() => "
                 "document.querySelector('iframe').src = '/frame2', 500)</script></body></html>",
                 "/frame2", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PageLoadTest, TheUsersNavigationsWaitTooAndGoOnInTheirOrder) {
  server.ServeHtml("/a", ColourPage("#ff0000"));
  server.ServeHtml("/b", ColourPage("#00ff00"));
  server.ServeHtml("/c", ColourPage("#0000ff"));
  Load("/a");
  NavigationGate::Hold hold = engine->HoldNavigations();
  engine->Navigate(server.Url("/b"));
  engine->Navigate(server.Url("/c"));
  RunFor(500);
  EXPECT_FALSE(server.WasRequested("/b"));
  EXPECT_EQ(engine->LocationURL(), server.Url("/a"));
  EXPECT_EQ(engine->readyState(), ReadyState::Complete);
  hold.reset();
  // The later one replaces the earlier, as it would have without the hold.
  ASSERT_TRUE(RunUntil(
      [&] {
        return engine->LocationURL() == server.Url("/c") &&
               engine->readyState() == ReadyState::Complete;
      },
      kWaitMs));
  EXPECT_EQ(ColourAt(20, 20), "#0000ff");
}

TEST_F(PageLoadTest, StopDropsTheNavigationsThatWait) {
  server.ServeHtml("/a", ColourPage("#ff0000"));
  server.ServeHtml("/b", ColourPage("#00ff00"));
  server.ServeHtml("/c", ColourPage("#0000ff"));
  Load("/a");
  NavigationGate::Hold hold = engine->HoldNavigations();
  RunInPage("location.href = '/b'");
  ASSERT_TRUE(
      RunUntil([&] { return !before.empty() && before.back() == server.Url("/b"); }, kWaitMs));
  engine->Navigate(server.Url("/c"));
  engine->Stop();
  hold.reset();
  RunFor(1000);
  EXPECT_FALSE(server.WasRequested("/b"));
  EXPECT_FALSE(server.WasRequested("/c"));
  EXPECT_EQ(engine->LocationURL(), server.Url("/a"));
  EXPECT_EQ(engine->readyState(), ReadyState::Complete);
}

struct FrameCase {
  const char* name;
  std::string trigger;  // run in the page once it is complete
};
// Gives failure messages the case name in place of the bytes of the struct.
void PrintTo(const FrameCase& c, std::ostream* out) { *out << c.name; }

class FrameReadyTest : public PageLoadTest, public ::testing::WithParamInterface<FrameCase> {};

// The frame's new content is slow, either its document or an image in it;
// the page is complete again only once the frame shows it.
TEST_P(FrameReadyTest, AFrameThatNavigatesAfterTheLoadKeepsThePageFromComplete) {
  server.ServeHtml("/page",
                   "<!DOCTYPE html><html><head><style>html,body{margin:0;background:#fff}"
                   "iframe{border:0;width:200px;height:200px;display:block}</style></head>"
                   "<body><iframe src='/red'></iframe></body></html>");
  server.ServeHtml("/red", ColourPage("#ff0000"));
  LoopbackServer::Response slowGreen;
  slowGreen.body = ColourPage("#00ff00");
  slowGreen.delayMs = 1500;
  server.Serve("/slow-green", slowGreen);
  server.ServeHtml("/with-image", ColourPage("#ff0000", "<img src='/slow-image.svg'>"));
  LoopbackServer::Response slowImage;
  slowImage.contentType = "image/svg+xml";
  slowImage.body =
      "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='200'>"
      "<rect width='200' height='200' fill='#00ff00'/></svg>";
  slowImage.delayMs = 1500;
  server.Serve("/slow-image.svg", slowImage);

  Load("/page");
  ASSERT_EQ(ColourAt(100, 100), "#ff0000");
  RunInPage(GetParam().trigger);
  ASSERT_TRUE(RunUntil([&] { return engine->readyState() != ReadyState::Complete; }, kWaitMs))
      << "the frame's navigation never showed in the ready state";
  ASSERT_TRUE(RunUntil([&] { return engine->readyState() == ReadyState::Complete; }, kWaitMs));
  // Complete means the frame has loaded: a capture now shows its new content.
  EXPECT_EQ(ColourAt(100, 100), "#00ff00");
  EXPECT_EQ(engine->LocationURL(), server.Url("/page"));
}

// The new frame is placed over the old one, and the page's iframe style gives it the same 200 by
// 200 size, so the checked point lies in it as well.
INSTANTIATE_TEST_SUITE_P(
    Frames, FrameReadyTest,
    ::testing::Values(
        FrameCase{"slow_document", "document.querySelector('iframe').src = '/slow-green'"},
        FrameCase{"slow_image_in_it", "document.querySelector('iframe').src = '/with-image'"},
        FrameCase{"new_frame",
                  "const f = document.createElement('iframe');"
                  "f.src = '/slow-green'; f.style.position = 'absolute';"
                  "f.style.left = '0'; f.style.top = '0';"
                  "document.body.appendChild(f)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PageLoadTest, AJumpWithinThePageLeavesItCompleteSoon) {
  server.ServeHtml("/page", ColourPage("#ff0000", "<p id='here'>here</p>"));
  Load("/page");
  RunInPage("location.hash = 'here'");
  ASSERT_TRUE(
      RunUntil([&] { return !before.empty() && before.back().find("#here") != std::string::npos; },
               kWaitMs));
  EXPECT_TRUE(RunUntil([&] { return engine->readyState() == ReadyState::Complete; }, kWaitMs));
}

struct TimeoutCase {
  const char* name;
  const char* path;
  // The limit handed to the engine; 0 means that a load may go on without end.
  int seconds;
  // Whether the limit is expected to end the load.
  bool stopped;
};
void PrintTo(const TimeoutCase& c, std::ostream* out) { *out << c.name; }

class LoadTimeoutTest : public PageLoadTest, public ::testing::WithParamInterface<TimeoutCase> {};

TEST_P(LoadTimeoutTest, ALoadStillGoingAfterTheTimeoutIsStoppedAndTheNextOneWorks) {
  const TimeoutCase& c = GetParam();
  testing::LogCapture log(1);
  LoopbackServer::Response silent;
  silent.neverAnswer = true;
  server.Serve("/silent", silent);
  server.ServeHtml("/silent-frame", "<!DOCTYPE html><iframe src='/silent'></iframe>");
  server.ServeHtml("/ok", ColourPage("#0000ff"));
  // A page shown before: the view's address stays its until another commits.
  Load("/ok");
  const int seconds = c.seconds;
  int reads = 0;  // of the limit, by the engine
  engine->setLoadTimeoutSource([seconds, &reads] {
    ++reads;
    return seconds;
  });
  const std::string url = server.Url(c.path);
  engine->Navigate(url);
  if (c.stopped) {
    ASSERT_TRUE(RunUntil([&] { return !timedOut.empty(); }, kWaitMs));
    EXPECT_EQ(timedOut, std::vector<std::string>{url});
    EXPECT_EQ(engine->readyState(), ReadyState::Complete);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find(url), std::string::npos) << log.lines()[0];
    EXPECT_NE(log.lines()[0].find("timeout"), std::string::npos) << log.lines()[0];
  } else {
    // Only once the load is under way (the server holds its request, the
    // engine has read the limit) does the time without a timeout count, so
    // a load slow to start cannot pass for one without a limit; it then
    // runs well past the 2 s that stop the other cases.
    ASSERT_TRUE(RunUntil([&] { return server.WasRequested("/silent") && reads > 0; }, kWaitMs));
    RunFor(3500);
    EXPECT_TRUE(timedOut.empty());
    EXPECT_NE(engine->readyState(), ReadyState::Complete);
    engine->Stop();
  }
  Load("/ok");
  EXPECT_EQ(ColourAt(20, 20), "#0000ff");
  RunFor(static_cast<unsigned>(seconds) * 1000 + 500);
  EXPECT_EQ(timedOut.size(), c.stopped ? 1u : 0u) << "a complete page must not time out";
}

// In the frame case the main document arrives and only its iframe stays unanswered, so the limit
// has to cover the whole page and not just its first response.
INSTANTIATE_TEST_SUITE_P(Loads, LoadTimeoutTest,
                         ::testing::Values(TimeoutCase{"server_never_answers", "/silent", 2, true},
                                           TimeoutCase{"frame_never_answers", "/silent-frame", 2,
                                                       true},
                                           TimeoutCase{"no_limit", "/silent", 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vistrel

// The browser engine against pages served on loopback by the test itself.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <webkit2/webkit2.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "base/Error.h"
#include "base/GObjectPtr.h"
#include "browser/BrowserEngine.h"
#include "support/ConnectionRefused.h"
#include "support/EnumPrinters.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"

namespace vistrel {

// Found by argument-dependent lookup, so gtest prints sizes readably.
static std::ostream& operator<<(std::ostream& out, const ViewSize& size) {
  return out << size.width << "x" << size.height;
}

namespace {

using testing::LoopbackServer;
using testing::RunFor;
using testing::RunUntil;

using Commands = std::vector<std::pair<NavigationCommand, bool>>;
constexpr NavigationCommand Back = NavigationCommand::Back;
constexpr NavigationCommand Forward = NavigationCommand::Forward;

// Upper bound for a wait, in ms. A wait ends as soon as its condition holds, so the generous value
// costs time only when something fails.
constexpr unsigned kWaitMs = 30000;

// Runs an asynchronous engine call to its completion, or fails the test
// when none arrives in time.
template <typename T, typename Start>
Result<T> Await(Start start) {
  // Empty until the completion comes, so has_value can serve as the loop's condition, even if the
  // completion were to arrive during start itself.
  std::optional<Result<T>> result;
  start([&](Result<T> r) { result.emplace(std::move(r)); });
  if (!RunUntil([&] { return result.has_value(); }, kWaitMs)) {
    // ASSERT cannot be used in a function that returns a value. ADD_FAILURE marks the test as
    // failed and goes on, and the failed Result keeps the caller from taking a value that never
    // came.
    ADD_FAILURE() << "no completion in time";
    return Result<T>::Fail(std::make_exception_ptr(Error("no completion in time")));
  }
  return std::move(*result);
}

struct Rgb {
  int red, green, blue;
  bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Rgb& c) {
  return out << "rgb(" << c.red << "," << c.green << "," << c.blue << ")";
}
// Reads one pixel of a Bgra32 bitmap, which has four bytes per pixel with blue first. For x = 50
// the bytes at 200, 201 and 202 are blue, green and red; alpha at 203 is left out. The point must
// lie within the bitmap.
Rgb PixelAt(const Bitmap& bitmap, int x, int y) {
  const std::uint8_t* p = bitmap.row(y) + 4 * x;
  return Rgb{p[2], p[1], p[0]};
}

// A window like the main window's browser page: the view packed between two
// other children, so that a capture must put it back in the middle.
class BrowserEngineTest : public ::testing::Test {
 protected:
  BrowserEngineTest() {
    window.set_default_size(640, 480);
    box.pack_start(above, Gtk::PACK_SHRINK);
    // Packed second, the view has position 1 in the box, which is the position a capture has to
    // give back.
    box.pack_start(engine->widget(), Gtk::PACK_EXPAND_WIDGET);
    box.pack_start(below, Gtk::PACK_SHRINK);
    window.add(box);
    window.show_all();
    engine->beforeNavigate.connect([this](const std::string& url) { before.push_back(url); });
    engine->navigateComplete.connect([this](const std::string& url) { completed.push_back(url); });
    engine->loadStarted.connect([this](const std::string& url) { starts.push_back(url); });
    engine->navigateError.connect(
        [this](const std::string& url, const std::string& reason, LoadFailure) {
          errors.push_back(url);
          reasons.push_back(reason);
        });
    engine->newWindowRefused.connect([this](const std::string& url) { newWindows.push_back(url); });
    engine->downloadRefused.connect([this](const std::string& url) { downloads.push_back(url); });
    engine->dialogAnswered.connect([this] { ++dialogs; });
    engine->titleChange.connect([this](const std::string& title) { titles.push_back(title); });
    engine->progressChange.connect([this](int p, int max) { progress.emplace_back(p, max); });
    engine->commandStateChange.connect([this](NavigationCommand command, bool enabled) {
      commands.emplace_back(command, enabled);
    });
    // GTK gives a widget a height of 1 until it is first laid out. Waiting for more makes sure
    // that Size() is the real size in the window before a test notes it for later comparison.
    EXPECT_TRUE(RunUntil([&] { return engine->Size().height > 1; }, kWaitMs));
  }

  // Navigates and runs the loop until the page is complete.
  void Load(const std::string& url) {
    engine->Navigate(url);
    // Asks for the end of loading as well as the ready state, so that a test does not take its
    // next step while the view is still loading. A failed ASSERT ends only Load, not the test that
    // called it.
    ASSERT_TRUE(RunUntil(
        [&] { return engine->readyState() == ReadyState::Complete && !engine->IsLoading(); },
        kWaitMs))
        << "loading " << url << ", ready state " << engine->readyState();
  }

  // These wrappers turn the engine's callback calls into calls that wait, by running the main loop
  // in Await. A test that needs a request still in flight has to call the engine directly instead.
  Result<void> MoveOffscreen(int width, int height) {
    return Await<void>([&](auto done) { engine->MoveOffscreen(width, height, done); });
  }
  Result<void> MoveBack() {
    return Await<void>([&](auto done) { engine->MoveBack(done); });
  }
  Result<ViewSize> MeasureScroll() {
    return Await<ViewSize>([&](auto done) { engine->MeasureScroll(done); });
  }
  Result<OverflowStyles> ReadOverflow() {
    return Await<OverflowStyles>([&](auto done) { engine->ReadOverflow(done); });
  }
  Result<void> WriteOverflow(const OverflowStyles& styles) {
    return Await<void>([&](auto done) { engine->WriteOverflow(styles, done); });
  }
  Result<Bitmap> Draw() {
    return Await<Bitmap>([&](auto done) { engine->Draw(done); });
  }

  int ChildPosition(Gtk::Widget& child) {
    // Starts at -1, which is no position in the box, so a query that sets nothing cannot pass for
    // the first child.
    int position = -1;
    gtk_container_child_get(GTK_CONTAINER(box.gobj()), child.gobj(), "position", &position,
                            nullptr);
    return position;
  }

  LoopbackServer server;
  Gtk::Window window;
  Gtk::Box box{Gtk::ORIENTATION_VERTICAL};
  Gtk::Label above{"above"};
  Gtk::Label below{"below"};
  // Held by pointer so that a test can destroy the engine while the window and the box live on.
  // Being declared after them, it also goes before them at the end of a test.
  std::unique_ptr<BrowserEngine> engine = std::make_unique<BrowserEngine>();

  std::vector<std::string> before, starts, completed, errors, reasons, newWindows, downloads,
      titles;
  std::vector<std::pair<int, int>> progress;
  Commands commands;
  int dialogs = 0;
};

TEST(BrowserCompositingTest, OffKeepsTheEngineOffItsGlPathAndTheDefaultLeavesIt) {
  // Reads the setting from the WebKit view itself, so the test sees what the engine really applied
  // and not merely what it was asked for.
  const auto policy = [](BrowserEngine& engine) {
    return webkit_settings_get_hardware_acceleration_policy(
        webkit_web_view_get_settings(WEBKIT_WEB_VIEW(engine.widget().gobj())));
  };
  BrowserEngine off(PageLimits{}, Compositing::Off);
  BrowserEngine accelerated;
  EXPECT_EQ(policy(off), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // Only NEVER is ruled out here, which leaves open which of the other policies the default has.
  EXPECT_NE(policy(accelerated), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

TEST_F(BrowserEngineTest, LoadReachesReadyStateFourWithAddressTitleAndEvents) {
  server.ServeHtml("/page.html",
                   "<!DOCTYPE html><title>Grüße aus Vistrel</title>"
                   "<iframe src='/frame.html'></iframe>");
  server.ServeHtml("/frame.html", "<!DOCTYPE html><p>frame");
  EXPECT_EQ(engine->readyState(), ReadyState::Uninitialized);

  Load(server.Url("/page.html"));

  EXPECT_EQ(engine->LocationURL(), server.Url("/page.html"));
  // The title is waited for on its own, since Load vouches only for the ready state and the end of
  // loading.
  EXPECT_TRUE(RunUntil([&] { return engine->LocationName() == "Grüße aus Vistrel"; }, kWaitMs))
      << engine->LocationName();
  EXPECT_TRUE(server.WasRequested("/frame.html"));
  // The page and its frame each announce their navigation.
  EXPECT_EQ(before,
            (std::vector<std::string>{server.Url("/page.html"), server.Url("/frame.html")}));
  // Only the page's own load starts a load of the page.
  EXPECT_EQ(starts, std::vector<std::string>{server.Url("/page.html")});
  ASSERT_FALSE(completed.empty());
  // Only the last entry is compared, so it stays open whether the frame's completion is announced
  // before the page's.
  EXPECT_EQ(completed.back(), server.Url("/page.html"));
  ASSERT_FALSE(titles.empty());
  EXPECT_EQ(titles.back(), "Grüße aus Vistrel");
  EXPECT_TRUE(errors.empty());
  // Progress ran while loading and was declared over at the end.
  ASSERT_GE(progress.size(), 2u);
  EXPECT_GT(progress.front().first, 0);
  EXPECT_EQ(progress.back(), std::make_pair(-1, 100));
}

TEST_F(BrowserEngineTest, ReadyStateLeavesFourAsSoonAsANavigationIsAsked) {
  server.ServeHtml("/a.html", "<!DOCTYPE html><title>a</title>");
  server.ServeHtml("/b.html", "<!DOCTYPE html><title>b</title>");
  Load(server.Url("/a.html"));
  // A poll right after Navigate must not take the old page for the new one.
  engine->Navigate(server.Url("/b.html"));
  // Read without a turn of the main loop in between, so Navigate itself has to lower the state; a
  // later load event would be too late.
  EXPECT_NE(engine->readyState(), ReadyState::Complete);
  ASSERT_TRUE(RunUntil([&] { return engine->readyState() == ReadyState::Complete; }, kWaitMs));
  EXPECT_EQ(engine->LocationURL(), server.Url("/b.html"));
  // An empty address (Go with an empty address bar) must not leave the
  // state waiting for a load that never comes.
  engine->Navigate("");
  EXPECT_TRUE(
      RunUntil([&] { return engine->readyState() == ReadyState::Complete && !engine->IsLoading(); },
               kWaitMs))
      << "ready state " << engine->readyState();
}

TEST_F(BrowserEngineTest, HistoryMovesAndReportsCommandStates) {
  server.ServeHtml("/one.html", "<!DOCTYPE html><title>one</title>");
  server.ServeHtml("/two.html", "<!DOCTYPE html><title>two</title>");
  Load(server.Url("/one.html"));
  EXPECT_FALSE(engine->CanGoBack());
  Load(server.Url("/two.html"));
  EXPECT_TRUE(engine->CanGoBack());
  EXPECT_FALSE(engine->CanGoForward());
  // Two loads give a single entry because only changes are reported: Back became available with
  // the second page, while Forward stayed off throughout.
  EXPECT_EQ(commands, (Commands{{Back, true}}));

  commands.clear();
  engine->GoBack();
  // A ready state of Complete could still be that of page two, so the title has to be page one's
  // as well before the checks begin.
  ASSERT_TRUE(RunUntil(
      [&] {
        return engine->readyState() == ReadyState::Complete && engine->LocationName() == "one";
      },
      kWaitMs));
  EXPECT_EQ(engine->LocationURL(), server.Url("/one.html"));
  EXPECT_TRUE(engine->CanGoForward());
  // Page one is the oldest entry, so going back to it turns Forward on and Back off. The
  // comparison covers the order too, with Forward reported first, as it is again after GoForward
  // below.
  EXPECT_EQ(commands, (Commands{{Forward, true}, {Back, false}}));

  commands.clear();
  engine->GoForward();
  ASSERT_TRUE(RunUntil(
      [&] {
        return engine->readyState() == ReadyState::Complete && engine->LocationName() == "two";
      },
      kWaitMs));
  EXPECT_EQ(commands, (Commands{{Forward, false}, {Back, true}}));

  engine->GoHome();
  ASSERT_TRUE(
      RunUntil([&] { return engine->readyState() == ReadyState::Complete && !engine->IsLoading(); },
               kWaitMs));
  EXPECT_EQ(engine->LocationURL(), "about:blank");
}

TEST_F(BrowserEngineTest, FailedLoadReportsErrorAndCompletesWithTheErrorPage) {
  // A port held by a socket that does not listen: connections are refused.
  GObjectPtr<GSocket> socket(
      g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr));
  GObjectPtr<GInetAddress> loopback(g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4));
  // Port 0 lets the system choose a free port, which is read back from the bound socket. The
  // socket stays open until the test ends; closed earlier, it would free the port for another
  // program that might answer.
  GObjectPtr<GSocketAddress> any(g_inet_socket_address_new(loopback.get(), 0));
  ASSERT_TRUE(g_socket_bind(socket.get(), any.get(), FALSE, nullptr));
  GObjectPtr<GSocketAddress> bound(g_socket_get_local_address(socket.get(), nullptr));
  const int port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound.get()));
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/missing.html";

  engine->Navigate(url);
  // The address asked for is the view's at once, as its load will report it.
  EXPECT_EQ(engine->LocationURL(), url);
  // The first time the state reads 4, the error page must be there already:
  // the failed load's own end is not completion.
  ASSERT_TRUE(RunUntil([&] { return engine->readyState() == ReadyState::Complete; }, kWaitMs));
  EXPECT_EQ(errors, std::vector<std::string>{url});
  ASSERT_EQ(reasons.size(), 1u);
  EXPECT_TRUE(::vistrel::testing::NamesRefusedConnection(reasons[0])) << reasons[0];
  // The failed load completes once, and under the address that was asked for, although another
  // page was put in its place. The single entry in before shows that the error page announces no
  // navigation of its own.
  EXPECT_EQ(completed, std::vector<std::string>{url});
  EXPECT_EQ(before, std::vector<std::string>{url});
  // The error page's own load is no load of the page.
  EXPECT_EQ(starts, std::vector<std::string>{url});
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), std::make_pair(-1, 100));
  // The error page is a page: it can be measured like any other.
  Result<ViewSize> size = MeasureScroll();
  ASSERT_TRUE(size.ok()) << ErrorText(size);
  EXPECT_GT(size.value().height, 0);
  EXPECT_EQ(engine->readyState(), ReadyState::Complete);
}

// One page at one viewport width with the scroll size it should have there. The viewport's height
// is the same 300 for each case.
struct ScrollCase {
  const char* page;
  int width;
  ViewSize expected;
};

TEST_F(BrowserEngineTest, ScrollSizeIsMeasuredAtTheOffscreenSize) {
  // Its height follows the viewport's width (no scrollbar to take room).
  server.ServeHtml("/fluid.html",
                   "<!DOCTYPE html><style>html{overflow:hidden}body{margin:0}</style>"
                   "<div style='width:100%;aspect-ratio:1/2'></div>");
  server.ServeHtml("/fixed.html",
                   "<!DOCTYPE html><style>body{margin:0}</style>"
                   "<div style='width:1024px;height:3000px'></div>");
  // The fluid block is twice as high as it is wide, so width 400 gives 400x800 and width 800 gives
  // 800x1600; measured at another width, neither row would match. The fixed block is wider than
  // both viewports and keeps its 1024x3000.
  const ScrollCase cases[] = {
      {"/fluid.html", 400, {400, 800}},
      {"/fluid.html", 800, {800, 1600}},
      {"/fixed.html", 400, {1024, 3000}},
      {"/fixed.html", 800, {1024, 3000}},
  };
  for (const ScrollCase& c : cases) {
    SCOPED_TRACE(std::string(c.page) + " at width " + std::to_string(c.width));
    Load(server.Url(c.page));
    // The view moves back only after the loop, so from the second case on this resizes a view that
    // is already offscreen, and the Load before it runs offscreen too.
    ASSERT_TRUE(MoveOffscreen(c.width, 300).ok());
    // Size is the viewport that was asked for, not the page's extent, which MeasureScroll gives:
    // 400x300 here against 400x800 there for the first case.
    EXPECT_EQ(engine->Size(), (ViewSize{c.width, 300}));
    Result<ViewSize> size = MeasureScroll();
    ASSERT_TRUE(size.ok()) << ErrorText(size);
    EXPECT_EQ(size.value(), c.expected);
  }
  ASSERT_TRUE(MoveBack().ok());
}

// The view's first, empty document never had our scripts put in; the size
// wait's question to it brings them along.
TEST_F(BrowserEngineTest, TheViewTakesACaptureSizeBeforeAnyPageIsLoaded) {
  ASSERT_TRUE(MoveOffscreen(300, 200).ok());
  EXPECT_EQ(engine->Size(), (ViewSize{300, 200}));
  Result<Bitmap> drawn = Draw();
  ASSERT_TRUE(drawn.ok()) << ErrorText(drawn);
  EXPECT_EQ((ViewSize{drawn.value().width(), drawn.value().height()}), (ViewSize{300, 200}));
  ASSERT_TRUE(MoveBack().ok());
  EXPECT_EQ(engine->widget().get_parent(), &box);
}

TEST_F(BrowserEngineTest, DrawShowsTheColoursOfThePageAtTheCaptureSize) {
  server.ServeHtml("/colours.html",
                   "<!DOCTYPE html><style>html,body{margin:0;background:#fff}"
                   "div{position:absolute;width:100px;height:100px}</style>"
                   "<div style='left:0;top:0;background:#ff0000'></div>"
                   "<div style='left:100px;top:0;background:#00ff00'></div>"
                   "<div style='left:0;top:100px;background:#0000ff'></div>"
                   "<div style='left:100px;top:100px;background:#ffff00'></div>"
                   "<div style='left:0;top:2900px;width:300px;background:#804020'></div>");
  Load(server.Url("/colours.html"));
  // Size and position are noted before the first move, as the reference for what MoveBack has to
  // restore.
  const ViewSize hostSize = engine->Size();
  const int hostPosition = ChildPosition(engine->widget());
  ASSERT_EQ(hostPosition, 1);

  struct Probe {
    int x, y;
    Rgb colour;
  };
  const Rgb red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, yellow{255, 255, 0},
      white{255, 255, 255}, brown{0x80, 0x40, 0x20};
  struct DrawCase {
    ViewSize size;
    std::vector<Probe> probes;
  };
  // The probes lie well inside their areas, so smoothing at an edge cannot change them. The
  // coloured blocks end at 200 in both directions, which leaves 250,20 and 20,230 white. The
  // bottom block covers rows 2900 to 2999, so 2950 hits its middle and 2850 is the white above it.
  const DrawCase cases[] = {
      {{300, 250},
       {{50, 50, red},
        {150, 50, green},
        {50, 150, blue},
        {150, 150, yellow},
        {250, 20, white},
        {20, 230, white}}},
      // The whole page: the bottom block is drawn too.
      {{300, 3000}, {{50, 50, red}, {150, 150, yellow}, {150, 2950, brown}, {150, 2850, white}}},
  };
  for (const DrawCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.size));
    ASSERT_TRUE(MoveOffscreen(c.size.width, c.size.height).ok());
    Result<Bitmap> drawn = Draw();
    ASSERT_TRUE(drawn.ok()) << ErrorText(drawn);
    const Bitmap& bitmap = drawn.value();
    // PixelAt depends on this byte order; with another one the colour checks below would compare
    // the wrong channels.
    EXPECT_EQ(bitmap.format(), PixelFormat::Bgra32);
    ASSERT_EQ(bitmap.width(), c.size.width);
    // The probes index straight into the rows, so a bitmap of another size has to end the test
    // before they are read.
    ASSERT_EQ(bitmap.height(), c.size.height);
    for (const Probe& p : c.probes) {
      EXPECT_EQ(PixelAt(bitmap, p.x, p.y), p.colour) << "at " << p.x << "," << p.y;
      // The fourth byte is alpha, which PixelAt leaves out. The drawn page has to be opaque at
      // each probe.
      EXPECT_EQ(bitmap.row(p.y)[4 * p.x + 3], 255) << "alpha at " << p.x << "," << p.y;
    }
  }

  // The second case moved a view that was already offscreen. One MoveBack must still find the box,
  // the position and the size from before the first move.
  ASSERT_TRUE(MoveBack().ok());
  EXPECT_FALSE(engine->IsOffscreen());
  EXPECT_EQ(engine->widget().get_parent(), &box);
  EXPECT_EQ(ChildPosition(engine->widget()), hostPosition);
  EXPECT_EQ(engine->Size(), hostSize);
  // Back in the host, a draw has the host's size again.
  Result<Bitmap> again = Draw();
  ASSERT_TRUE(again.ok()) << ErrorText(again);
  EXPECT_EQ((ViewSize{again.value().width(), again.value().height()}), hostSize);
  // Moving back twice is harmless.
  EXPECT_TRUE(MoveBack().ok());
  EXPECT_EQ(engine->widget().get_parent(), &box);
}

TEST_F(BrowserEngineTest, OverflowStylesAreReadWrittenAndRestored) {
  server.ServeHtml("/overflow.html",
                   "<!DOCTYPE html><html><body style='overflow-y: scroll'>text</body></html>");
  Load(server.Url("/overflow.html"));

  Result<OverflowStyles> saved = ReadOverflow();
  ASSERT_TRUE(saved.ok()) << ErrorText(saved);
  // The fourth text is the body's vertical overflow, the only one the page sets. An empty text
  // stands for a property without an inline value, not for a computed one such as "visible".
  EXPECT_EQ(saved.value(), (OverflowStyles{"", "", "", "scroll"}));

  const OverflowStyles hidden{"hidden", "hidden", "hidden", "hidden"};
  Result<void> written = WriteOverflow(hidden);
  ASSERT_TRUE(written.ok()) << ErrorText(written);
  Result<OverflowStyles> during = ReadOverflow();
  ASSERT_TRUE(during.ok());
  EXPECT_EQ(during.value(), hidden);

  // Restoring twice leaves the page as restoring once: the empty texts
  // remove the inline values from the root element again.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(WriteOverflow(saved.value()).ok());
    Result<OverflowStyles> after = ReadOverflow();
    ASSERT_TRUE(after.ok());
    EXPECT_EQ(after.value(), saved.value());
  }
}

TEST_F(BrowserEngineTest, DocumentCallsFailWithoutHtmlOrBody) {
  LoopbackServer::Response svg;
  svg.contentType = "image/svg+xml";
  svg.body = "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>";
  server.Serve("/image.svg", svg);
  Load(server.Url("/image.svg"));

  // An SVG document has a root element, but it is neither an html element nor does it have a body.
  // The calls must then complete with a failure, for a missing completion would leave the caller
  // waiting.
  Result<OverflowStyles> read = ReadOverflow();
  ASSERT_FALSE(read.ok());
  EXPECT_NE(ErrorText(read).find("no html element"), std::string::npos) << ErrorText(read);
  // Asking a failed Result for its value throws, so a caller that forgets ok() cannot go on with a
  // made-up one.
  EXPECT_THROW(read.value(), Error);
  Result<void> write = WriteOverflow({"hidden", "hidden", "hidden", "hidden"});
  EXPECT_FALSE(write.ok());
  Result<ViewSize> measured = MeasureScroll();
  ASSERT_FALSE(measured.ok());
  EXPECT_NE(ErrorText(measured).find("no body"), std::string::npos) << ErrorText(measured);
}

TEST_F(BrowserEngineTest, SizesThatGtkCannotHoldFailCleanly) {
  // The block starts at 32700 and is 67 high, so it ends exactly at 32767, the largest height that
  // the view accepts further down.
  server.ServeHtml("/tall.html",
                   "<!DOCTYPE html><style>body{margin:0;background:#fff}</style>"
                   "<div style='position:absolute;left:0;top:32700px;width:200px;height:67px;"
                   "background:#2040c0'></div>");
  Load(server.Url("/tall.html"));
  // A side of 32768 is one too many in either direction, and 0 and -1 are too small. In the last
  // case each side would be allowed alone, but together they make more than a billion pixels and
  // are refused as well.
  const ViewSize cases[] = {{1024, 40000}, {32768, 600}, {800, 32768},
                            {0, 600},      {800, -1},    {32767, 32767}};
  for (const ViewSize& size : cases) {
    SCOPED_TRACE(::testing::PrintToString(size));
    Result<void> moved = MoveOffscreen(size.width, size.height);
    ASSERT_FALSE(moved.ok());
    EXPECT_THROW(moved.value(), Error);
    // A refused size must leave the view in its host, which is why the loop needs no MoveBack
    // between the cases.
    EXPECT_FALSE(engine->IsOffscreen());
    EXPECT_EQ(engine->widget().get_parent(), &box);
  }
  // The largest side that is allowed works, and so does everything after.
  ASSERT_TRUE(MoveOffscreen(200, 32767).ok());
  Result<Bitmap> drawn = Draw();
  ASSERT_TRUE(drawn.ok()) << ErrorText(drawn);
  ASSERT_EQ(drawn.value().height(), 32767);
  EXPECT_EQ(PixelAt(drawn.value(), 100, 10), (Rgb{255, 255, 255}));
  // Row 32740 lies in the block at the very bottom of the page, so its colour shows that the
  // drawing reaches the end and is not cut off on the way.
  EXPECT_EQ(PixelAt(drawn.value(), 100, 32740), (Rgb{0x20, 0x40, 0xc0}));
  // A failed resize while offscreen leaves the view where it is.
  EXPECT_FALSE(MoveOffscreen(200, 40000).ok());
  EXPECT_TRUE(engine->IsOffscreen());
  EXPECT_EQ(engine->Size(), (ViewSize{200, 32767}));
  EXPECT_TRUE(MoveBack().ok());
  EXPECT_EQ(engine->widget().get_parent(), &box);
}

TEST_F(BrowserEngineTest, NewWindowsAreRefusedAndReported) {
  struct Case {
    const char* page;
    const char* html;
    const char* target;
  };
  const Case cases[] = {
      {"/by-script.html", "<!DOCTYPE html><script>window.open('/popup-a.html')</script>",
       "/popup-a.html"},
      {"/by-link.html",
       "<!DOCTYPE html><a id='l' href='/popup-b.html' target='_blank'>open</a>"
       "<script>document.getElementById('l').click()</script>",
       "/popup-b.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    newWindows.clear();
    // The popup's page is served so that a window that did open would have something to fetch, and
    // the request would be recorded.
    server.ServeHtml(c.target, "<!DOCTYPE html><title>popup</title>");
    server.ServeHtml(c.page, c.html);
    Load(server.Url(c.page));
    ASSERT_TRUE(RunUntil([&] { return !newWindows.empty(); }, kWaitMs));
    // The loop runs on for a while after the report. Without this the checks could pass before a
    // popup's request, or a second report, had time to arrive.
    RunFor(300);
    EXPECT_EQ(newWindows, std::vector<std::string>{server.Url(c.target)});
    EXPECT_FALSE(server.WasRequested(c.target));
    EXPECT_EQ(engine->LocationURL(), server.Url(c.page));
    EXPECT_EQ(engine->readyState(), ReadyState::Complete);
  }
}

TEST_F(BrowserEngineTest, DownloadsAreRefusedWithoutAFile) {
  // A random name for each run, so a file found at the end can only come from this run, and one
  // left behind by an earlier run cannot fail it.
  const std::string unique = "vistrel-refused-" + std::to_string(g_random_int());
  LoopbackServer::Response binary;
  binary.contentType = "application/octet-stream";
  // The length is given because the data begins with a zero byte; read as a C string it would be
  // empty.
  binary.body = std::string("\x00\x01\x02\x03", 4);
  server.Serve("/" + unique + ".bin", binary);
  // The body is an ordinary page; it is the Content-Disposition header that asks for it to be
  // saved.
  LoopbackServer::Response attachment;
  attachment.body = "<!DOCTYPE html><title>attached</title>";
  attachment.headers = {{"Content-Disposition", "attachment; filename=" + unique + ".html"}};
  server.Serve("/" + unique + ".html", attachment);
  LoopbackServer::Response text;
  text.contentType = "text/plain";
  text.body = "plain";
  server.Serve("/" + unique + ".txt", text);
  server.ServeHtml("/start.html", "<!DOCTYPE html><title>start</title>");
  // Here the link's download attribute asks for the download, though the text could be shown. The
  // timeout of 0 lets the click come from a task of its own, after the script that set it up has
  // ended.
  server.ServeHtml("/link.html", "<!DOCTYPE html><title>link</title><a id='l' download href='/" +
                                     unique +
                                     ".txt'>get</a><script>setTimeout(() => "
                                     "document.getElementById('l').click(), 0)</script>");

  struct Case {
    std::string start;     // the page shown before
    std::string navigate;  // navigated to afterwards, if any
    std::string download;  // what the refused download wanted
  };
  // Three ways into a download: data with a binary type, a header that demands saving, and a link
  // that does so. Only the first two replace the address by navigating.
  const Case cases[] = {
      {"/start.html", "/" + unique + ".bin", "/" + unique + ".bin"},
      {"/start.html", "/" + unique + ".html", "/" + unique + ".html"},
      {"/link.html", "", "/" + unique + ".txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.download);
    downloads.clear();
    errors.clear();
    Load(server.Url(c.start));
    if (!c.navigate.empty()) engine->Navigate(server.Url(c.navigate));
    ASSERT_TRUE(RunUntil([&] { return !downloads.empty(); }, kWaitMs));
    ASSERT_TRUE(RunUntil(
        [&] { return engine->readyState() == ReadyState::Complete && !engine->IsLoading(); },
        kWaitMs));
    RunFor(300);
    EXPECT_EQ(downloads, std::vector<std::string>{server.Url(c.download)});
    // Navigate makes the new address the view's at once, so after the refusal it has to fall back
    // to that of the page still shown.
    EXPECT_EQ(engine->LocationURL(), server.Url(c.start));
    // An address that turned into a download failed as a page; a link's
    // download leaves the page alone.
    if (c.navigate.empty()) {
      EXPECT_TRUE(errors.empty());
    } else {
      EXPECT_EQ(errors, std::vector<std::string>{server.Url(c.navigate)});
    }
  }
  // Nothing reached the places where a download would have been saved.
  for (const char* folder :
       {g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD), g_get_home_dir(), g_get_tmp_dir()}) {
    // GLib returns null for the download folder when none is set up for the user.
    if (!folder) continue;
    for (const char* extension : {".bin", ".html", ".txt"}) {
      const std::string path = std::string(folder) + "/" + unique + extension;
      EXPECT_FALSE(g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) << path;
    }
  }
}

TEST_F(BrowserEngineTest, ScriptDialogsAreAnsweredUnseen) {
  server.ServeHtml("/dialogs.html",
                   "<!DOCTYPE html><script>alert('a'); const c = confirm('b');"
                   "const p = prompt('c', 'd'); document.title = 'confirm=' + c + ' prompt=' + p;"
                   "</script>");
  Load(server.Url("/dialogs.html"));
  // With position 0, rfind can match only at the very start. The title gets this beginning once
  // all three dialogs have returned, so one left open would hold the script up and let the wait
  // run out.
  ASSERT_TRUE(RunUntil([&] { return engine->LocationName().rfind("confirm=", 0) == 0; }, kWaitMs));
  // False and null are what a script receives when the user cancels a confirm and a prompt.
  EXPECT_EQ(engine->LocationName(), "confirm=false prompt=null");
  EXPECT_EQ(dialogs, 3);
}

// Neither a print request nor a login may put a window or a dialog in front
// of the program; the page loads as the server answers it.
TEST_F(BrowserEngineTest, PrintRequestsAndLoginsOpenNoWindow) {
  server.ServeHtml("/print.html",
                   "<!DOCTYPE html><script>window.print(); window.print();"
                   "document.title = 'printed';</script>");
  LoopbackServer::Response login;
  login.status = 401;
  login.body = "<!DOCTYPE html><title>no entry</title>";
  login.headers.emplace_back("WWW-Authenticate", "Basic realm=\"vistrel\"");
  server.Serve("/login.html", login);

  // Counted beforehand because the fixture's own window is in the list already; only a difference
  // points to a window opened by the page.
  const auto toplevels = Gtk::Window::list_toplevels().size();
  Load(server.Url("/print.html"));
  ASSERT_TRUE(RunUntil([&] { return engine->LocationName() == "printed"; }, kWaitMs));
  RunFor(300);
  EXPECT_EQ(Gtk::Window::list_toplevels().size(), toplevels);

  Load(server.Url("/login.html"));
  // With no login offered, the body that came with the 401 is shown as the page. The load has not
  // failed, so errors stays empty.
  EXPECT_TRUE(RunUntil([&] { return engine->LocationName() == "no entry"; }, 5000))
      << "title: " << engine->LocationName();
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(Gtk::Window::list_toplevels().size(), toplevels);
}

TEST(PageMemoryLimitTest, APageAboveTheLimitIsEndedAndTheNextPageLoads) {
  LoopbackServer server;
  // Each turn keeps four more blocks of 16 MiB, 64 MiB in all. Filling them makes the memory
  // really used and not just reserved, and the array holds it against the garbage collector. The
  // turns are chained by setTimeout, so the growth has no end of its own.
  server.ServeHtml("/hungry.html",
                   "<!DOCTYPE html><title>hungry</title><script>const kept = [];"
                   "function grow() { for (let i = 0; i < 4; ++i) {"
                   "  const block = new Uint8Array(16 << 20); block.fill(i + 1); kept.push(block);"
                   "} setTimeout(grow, 0); } grow();</script>");
  server.ServeHtml("/plain.html", "<!DOCTYPE html><title>plain</title>");
  Gtk::Window window;
  // The limit is given on construction, so this test needs an engine of its own and cannot use the
  // fixture's, which is built with the defaults.
  BrowserEngine engine(PageLimits{256});
  window.add(engine.widget());
  window.show_all();
  int ended = 0;
  std::vector<std::string> errors;
  engine.processEnded.connect([&](const std::string&) { ++ended; });
  engine.navigateError.connect(
      [&](const std::string& url, const std::string&, LoadFailure) { errors.push_back(url); });

  engine.Navigate(server.Url("/hungry.html"));
  ASSERT_TRUE(RunUntil([&] { return ended > 0; }, 60000)) << "the page was never ended";
  // The end of the process is reported as a failure of the page too, and the ready state still
  // arrives at Complete, so whoever polls it does not wait on a dead page.
  EXPECT_EQ(errors, std::vector<std::string>{server.Url("/hungry.html")});
  EXPECT_EQ(engine.readyState(), ReadyState::Complete);

  engine.Navigate(server.Url("/plain.html"));
  // The same engine has to recover through Navigate alone, with no other call to bring the view
  // back to life. The title proves that the new page is really there.
  ASSERT_TRUE(RunUntil(
      [&] {
        return engine.readyState() == ReadyState::Complete && engine.LocationName() == "plain";
      },
      kWaitMs));
}

TEST_F(BrowserEngineTest, NoCallbackReachesADestroyedEngine) {
  server.ServeHtml("/page.html", "<!DOCTYPE html><title>page</title>");
  Load(server.Url("/page.html"));
  int calls = 0;
  // No turn of the loop separates these calls from the reset, so their completions could arrive
  // only after the engine is gone. That calls stays 0 also shows that none of them completes
  // inside its own call, not even the refused size.
  engine->MoveOffscreen(400, 300, [&](Result<void>) { ++calls; });
  engine->MeasureScroll([&](Result<ViewSize>) { ++calls; });
  engine->ReadOverflow([&](Result<OverflowStyles>) { ++calls; });
  engine->Draw([&](Result<Bitmap>) { ++calls; });
  engine->MoveOffscreen(0, 0, [&](Result<void>) { ++calls; });  // posted failure
  engine.reset();
  // Gives completions that were already on their way time to arrive; without it the count would be
  // 0 simply because nothing had run yet.
  RunFor(1000);
  EXPECT_EQ(calls, 0);
  // The host container no longer holds a dead view.
  EXPECT_EQ(box.get_children().size(), 2u);
}

TEST_F(BrowserEngineTest, AnotherSizeRequestFailsTheOneInFlight) {
  server.ServeHtml("/page.html", "<!DOCTYPE html><title>page</title>");
  Load(server.Url("/page.html"));
  std::optional<Result<void>> first;
  // Started without Await, which would run the loop until it was done; it has to be still in
  // flight when the second request comes.
  engine->MoveOffscreen(400, 300, [&](Result<void> r) { first.emplace(std::move(r)); });
  Result<void> second = MoveOffscreen(500, 200);
  // Checked without another turn of the loop: by the time the second request has completed, the
  // first must have been told of its failure and not simply forgotten.
  ASSERT_TRUE(first.has_value());
  EXPECT_FALSE(first->ok());
  EXPECT_TRUE(second.ok()) << ErrorText(second);
  EXPECT_EQ(engine->Size(), (ViewSize{500, 200}));
  EXPECT_TRUE(MoveBack().ok());
}

}  // namespace
}  // namespace vistrel

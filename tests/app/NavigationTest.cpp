// Browsing in the main window: every completed page is captured, the
// navigation controls follow the history, Enter in the address bar.
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/CommandSet.h"
#include "app/MainWindow.h"
#include "app/Program.h"
#include "base/Log.h"
#include "base/Timer.h"
#include "snapshot/CaptureService.h"
#include "snapshot/SnapshotNaming.h"
#include "support/KeyPress.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/RunningProgram.h"
#include "support/TempDir.h"

namespace vistrel {
namespace {

using ::vistrel::testing::PressKey;
using ::vistrel::testing::RunFor;
using ::vistrel::testing::RunUntil;
using ::vistrel::testing::TitledPage;

// Drives the program that the base fixture starts, with pages from its loopback server. Captured,
// Logged, Count and the log are inherited. Routes must be served before the navigation that asks
// for them, and because loading and capturing go on in the main loop, a test has to wait with
// RunUntil before it checks a result.
class NavigationTest : public ::vistrel::testing::RunningProgram {
 protected:
  void SetUp() override {
    RunningProgram::SetUp();
    // A fatal failure in SetUp makes gtest skip the test's body, so no test runs on a half-started
    // window.
    ASSERT_TRUE(RunUntil([&] { return program->window().addressBarAttached(); }));
    // The window's first blank page must have loaded, or on a busy machine
    // its late end can pass for the end of the test's first page.
    ASSERT_TRUE(RunUntil(
        [&] {
          // Both parts are needed: IsLoading alone is also false before a load has begun, and the
          // log line alone does not say that the load is over.
          return Logged("WebBrowser1NavigateComplete2: about:blank") &&
                 !program->browser().IsLoading();
        },
        30000));
  }

  void RunScript(const std::string& script) {
    // The length -1 marks the script as null-terminated. With no callback, its result and its
    // errors are dropped, and the call returns before the script has run, so the caller must wait
    // for the script's effect.
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(program->browser().widget().gobj()),
                                        script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
  }
  // Waits until the queue's ready-state timer has captured and gone off again.
  bool Settled() {
    // All three conditions must hold in the same check. An idle program settles at once, so a test
    // that expects a capture first waits for Captured and only then for this. After the time limit
    // the result is false, which callers turn into a failure with ASSERT_TRUE.
    return RunUntil(
        [&] {
          return !program->captureService().queue().readyTimer().enabled() &&
                 !program->browser().IsLoading() && !program->snapshots().Capturing();
        },
        30000);
  }
};

TEST_F(NavigationTest, PagesThatMoveOnByThemselvesOrByALinkAreEachCaptured) {
  // The refresh after 0 seconds leads away from /refresh without a click. Only /landed is waited
  // for; whether /refresh itself gets a capture is left open.
  server.ServeHtml("/refresh",
                   TitledPage("Erst", "<meta http-equiv='refresh' content='0; url=/landed'>"));
  server.ServeHtml("/landed", TitledPage("Gelandet", "", "<a id='next' href='/linked'>weiter</a>"));
  server.ServeHtml("/linked", TitledPage("Verlinkt"));
  program->browser().Navigate(server.Url("/refresh"));
  ASSERT_TRUE(RunUntil([&] { return Captured(server.Url("/landed")); }, 30000));
  ASSERT_TRUE(Settled());
  // The click starts the navigation inside the page instead of through Navigate. Settled comes
  // first, so that the capture of /landed is over before the page is left.
  RunScript("document.getElementById('next').click();");
  ASSERT_TRUE(RunUntil([&] { return Captured(server.Url("/linked")); }, 30000));
  EXPECT_EQ(program->window().get_title(), "Verlinkt");
  EXPECT_EQ(program->window().addressText(), server.Url("/linked"));
}

// A page without a title is known by its address, not by the desktop's
// stand-in for a window without a name.
TEST_F(NavigationTest, CaptionOfAPageWithoutTitleIsItsAddress) {
  // The titled page goes first: if the caption were not replaced on the second load, "Mit Titel"
  // would still stand there and the last check would fail.
  server.ServeHtml("/titled", TitledPage("Mit Titel"));
  server.ServeHtml("/untitled", "<!DOCTYPE html><html><body>ohne Titel</body></html>");
  for (const char* path : {"/titled", "/untitled"}) {
    program->browser().Navigate(server.Url(path));
    ASSERT_TRUE(RunUntil([&] { return Captured(server.Url(path)); }, 30000)) << path;
    ASSERT_TRUE(Settled());
  }
  EXPECT_EQ(program->window().get_title(), server.Url("/untitled"));
}

TEST_F(NavigationTest, PageWithFramesIsCapturedOnceCompleteAndFramesArmTheTimer) {
  server.ServeHtml(
      "/frames",
      TitledPage("Rahmen", "", "<iframe src='/inner1'></iframe><iframe src='/inner2'></iframe>"));
  server.ServeHtml("/inner1", TitledPage("Innen 1"));
  server.ServeHtml("/inner2", TitledPage("Innen 2"));
  program->browser().Navigate(server.Url("/frames"));
  ASSERT_TRUE(RunUntil([&] { return Captured(server.Url("/frames")); }, 30000));
  ASSERT_TRUE(Settled());
  // Frames log the same "Loading: " line as a main page. How often the end is reported is left
  // open here, hence a lower bound and not an exact count.
  EXPECT_TRUE(Logged("Loading: " + server.Url("/inner1")));
  EXPECT_TRUE(Logged("Loading: " + server.Url("/inner2")));
  EXPECT_GE(Count("Download Finish!!!"), 1);
}

TEST_F(NavigationTest, BackAndForwardFollowTheHistory) {
  server.ServeHtml("/one", TitledPage("Eins"));
  server.ServeHtml("/two", TitledPage("Zwei"));
  program->browser().Navigate(server.Url("/one"));
  ASSERT_TRUE(RunUntil([&] { return Captured(server.Url("/one")); }, 30000));
  program->browser().Navigate(server.Url("/two"));
  ASSERT_TRUE(RunUntil([&] { return Captured(server.Url("/two")); }, 30000));
  ASSERT_TRUE(Settled());
  // /two is the newest entry of the history, so there is a way back but none forward. Nothing is
  // loading after Settled, so Reload is offered and Stop is not.
  EXPECT_TRUE(program->window().navigationButton(NavigationButton::Back).get_sensitive());
  EXPECT_FALSE(program->window().navigationButton(NavigationButton::Forward).get_sensitive());
  EXPECT_TRUE(program->window().navigationButton(NavigationButton::Reload).get_sensitive());
  EXPECT_FALSE(program->window().navigationButton(NavigationButton::Stop).get_sensitive());
  // Emitting the signal runs the button's handler without a pointer event.
  g_signal_emit_by_name(program->window().navigationButton(NavigationButton::Back).gobj(),
                        "clicked");
  // The address is compared first because the program may still be settled on the old page just
  // after the click. Only once the address has changed does && go on to Settled, which runs the
  // main loop itself.
  ASSERT_TRUE(RunUntil(
      [&] { return program->browser().LocationURL() == server.Url("/one") && Settled(); }, 30000));
  EXPECT_TRUE(program->window().navigationButton(NavigationButton::Forward).get_sensitive());
  g_signal_emit_by_name(program->window().navigationButton(NavigationButton::Forward).gobj(),
                        "clicked");
  ASSERT_TRUE(RunUntil(
      [&] { return program->browser().LocationURL() == server.Url("/two") && Settled(); }, 30000));
  // Forward has led to the newest entry again, so the button must go off.
  EXPECT_FALSE(program->window().navigationButton(NavigationButton::Forward).get_sensitive());
}

TEST_F(NavigationTest, EnterInTheAttachedAddressBarLogsBothNavigationsAndCapturesOnce) {
  server.ServeHtml("/typed", TitledPage("Getippt"));
  const std::string url = server.Url("/typed");
  program->window().addressEntry().set_text(url);
  // Emptied just before Enter, so that log.front() is the first line Enter causes and the counts
  // below cover this navigation alone.
  log.clear();
  program->window().addressEntry().activate();
  ASSERT_TRUE(RunUntil([&] { return Captured(url); }, 30000));
  ASSERT_TRUE(Settled());
  EXPECT_EQ(log.front(), "IEAddress1KeyDown");
  EXPECT_TRUE(Logged("Url selected: " + url));
  // The address may be logged as loading more than once, but the page must count as finished
  // exactly once.
  EXPECT_GE(Count("Loading: " + url), 1);
  EXPECT_EQ(Count("Download Finish!!!"), 1);
}

// Typed slowly, key by key, after visits to the same host: the completion
// offered between keys is selected and typed over, never kept behind.
TEST_F(NavigationTest, TypingOverTheCompletionGivesExactlyWhatWasTyped) {
  for (const char* path : {"/alpha", "/beta"}) {
    // path + 1 skips the slash, so /alpha gets the title "alpha".
    server.ServeHtml(path, TitledPage(path + 1));
    program->browser().Navigate(server.Url(path));
    ASSERT_TRUE(RunUntil([&] { return Captured(server.Url(path)); }, 30000)) << path;
    ASSERT_TRUE(Settled());
  }
  Gtk::Entry& entry = program->window().addressEntry();
  // The keys are sent to the window, which hands them to the focused widget; without the focus the
  // entry would get none of them.
  entry.set_text("");
  entry.grab_focus();
  // /gamma shares the host with the visited pages but not its path, so a completion can fit up to
  // the slash and must be gone by the end.
  const std::string typed = server.Url("/gamma");
  const std::string host = server.Url("/");
  for (std::size_t i = 0; i < typed.size(); ++i) {
    // The address is plain ASCII, so each byte is one character. The cast to guchar keeps a char
    // from being widened with its sign.
    PressKey(program->window(), gdk_unicode_to_keyval(static_cast<guchar>(typed[i])),
             GdkModifierType(0));
    // Gives the completion time to appear before the next key; without the pause the keys would
    // not meet an offered text.
    RunFor(100);
    const std::string sofar = typed.substr(0, i + 1);
    const std::string text = entry.get_text();
    ASSERT_EQ(text.substr(0, sofar.size()), sofar) << text;
    int start = 0;
    int end = 0;
    const bool selected = entry.get_selection_bounds(start, end);
    if (text.size() > sofar.size()) {
      // What the bar added is the selection, from the typed text to the end.
      ASSERT_TRUE(selected) << text;
      EXPECT_EQ(start, static_cast<int>(sofar.size())) << text;
      EXPECT_EQ(end, static_cast<int>(text.size())) << text;
    }
    // Both visited addresses share the host, so that much is offered.
    if (sofar == "http:") {
      EXPECT_EQ(text, host);
    }
  }
  // No visited address starts with the whole typed text, so nothing may be left behind it.
  EXPECT_EQ(entry.get_text(), typed);
}

TEST_F(NavigationTest, ToolbarSnapshotButtonCapturesThePageWhileTheBatchViewHidesIt) {
  server.ServeHtml("/shown", TitledPage("Gezeigt"));
  const std::string url = server.Url("/shown");
  program->browser().Navigate(url);
  ASSERT_TRUE(RunUntil([&] { return Captured(url); }, 30000));
  ASSERT_TRUE(Settled());
  // The thumbnail is named after the MD5 of the address. It is deleted here and the log is emptied
  // below, so that the checks after the click rest on the second capture.
  const std::string thumb = out.path() + "/" + MD5Hex(url) + ".jpg";
  ASSERT_EQ(g_remove(thumb.c_str()), 0);

  program->commands().XPShowBatch.Execute();
  ASSERT_EQ(program->window().activePageName(), "BatchPage");
  // The snapshot button is found as the toolbar's last child, so a tool added behind it would be
  // clicked instead. The cast catches a last child that is not a button.
  std::vector<Gtk::Widget*> tools = program->window().toolbar().get_children();
  auto* last = dynamic_cast<Gtk::ToolButton*>(tools.back());
  ASSERT_NE(last, nullptr);
  log.clear();
  g_signal_emit_by_name(last->gobj(), "clicked");
  ASSERT_TRUE(RunUntil([&] { return Captured(url); }, 30000));
  EXPECT_TRUE(Logged("Source: 800x600 => Thumb: 320x240(Ratio: -1)"));
  // The capture borrowed the hidden view and gave it back to the batch view.
  EXPECT_EQ(program->window().activePageName(), "BatchPage");
  EXPECT_EQ(program->browser().widget().get_parent(), &program->window().browserPage());
}

// A PNG of one colour.
std::string SolidPng(int size, guint32 rgba) {
  // fill takes the colour as red, green, blue, alpha from the highest byte down, so 0xff0000ff is
  // opaque red. The PNG contains zero bytes, so it is copied by length, and the buffer that GLib
  // allocated is freed after the copy.
  auto pixbuf = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, true, 8, size, size);
  pixbuf->fill(rgba);
  gchar* buffer = nullptr;
  gsize length = 0;
  pixbuf->save_to_buffer(buffer, length, "png");
  std::string png(buffer, length);
  g_free(buffer);
  return png;
}

// The red, green and blue of the address bar's icon at its centre; empty
// when there is no icon.
std::vector<int> AddressIconCentre(MainWindow& window) {
  // The row is reached through the rowstride because rows may be padded. For a 16x16 icon this is
  // the pixel in row 8, column 8. The icon's width and height follow the three colours, so one
  // comparison checks colour and size.
  auto icon = window.addressEntry().get_icon_pixbuf(Gtk::ENTRY_ICON_PRIMARY);
  if (!icon) return {};
  const guint8* p = icon->get_pixels() + (icon->get_height() / 2) * icon->get_rowstride() +
                    (icon->get_width() / 2) * icon->get_n_channels();
  return {p[0], p[1], p[2], icon->get_width(), icon->get_height()};
}

TEST_F(NavigationTest, AddressBarShowsThePagesIconAndDropsItForAPageWithout) {
  server.Serve("/red.png", {200, "image/png", SolidPng(32, 0xff0000ff), {}});
  server.ServeHtml("/with-icon", TitledPage("Mit Symbol", "<link rel='icon' href='/red.png'>"));
  server.ServeHtml("/without-icon", TitledPage("Ohne Symbol"));
  program->browser().Navigate(server.Url("/with-icon"));
  // Waits for the icon and not for the capture, since the two need not come together. The 32x32
  // picture served must arrive scaled to 16x16.
  ASSERT_TRUE(RunUntil([&] { return !AddressIconCentre(program->window()).empty(); }, 30000));
  // Shown at the size of the bar's other icons.
  EXPECT_EQ(AddressIconCentre(program->window()), (std::vector<int>{255, 0, 0, 16, 16}));
  ASSERT_TRUE(Settled());

  program->browser().Navigate(server.Url("/without-icon"));
  ASSERT_TRUE(RunUntil([&] { return Captured(server.Url("/without-icon")); }, 30000));
  // The old icon may outlast the capture for a moment, so its going is polled for up to five
  // seconds.
  EXPECT_TRUE(RunUntil([&] { return AddressIconCentre(program->window()).empty(); }, 5000));
}

TEST_F(NavigationTest, GoWithAnEmptyAddressEndsLikeAFailedNavigation) {
  program->window().addressEntry().set_text("");
  // The queue is marked busy by hand, so that finding it free afterwards shows that the error
  // handling released it. The main loop does not run between the click and the checks, so all this
  // must happen inside the click's handler.
  program->captureService().queue().setBusy(true);
  g_signal_emit_by_name(program->window().navigationButton(NavigationButton::Go).gobj(), "clicked");
  EXPECT_TRUE(Logged("WebBrowser1NavigateError: "));
  EXPECT_FALSE(program->captureService().queue().busy());
}

}  // namespace
}  // namespace vistrel

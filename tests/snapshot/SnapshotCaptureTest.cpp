// Captures of pages that move on or stop answering while a capture runs,
// through the snapshot engine and a real browser view, with short step limits.
#include <glib.h>
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/Log.h"
#include "base/MainLoopTimeout.h"
#include "browser/BrowserEngine.h"
#include "browser/CaptureFailure.h"
#include "settings/Settings.h"
#include "snapshot/CaptureState.h"
#include "snapshot/SnapshotEngine.h"
#include "snapshot/SnapshotNaming.h"
#include "support/EngineCapture.h"
#include "support/ImageFiles.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/TempDir.h"

namespace vistrel {
namespace {

using ::vistrel::testing::ConfigHome;
using ::vistrel::testing::LoopbackServer;
using ::vistrel::testing::RunUntil;
using ::vistrel::testing::TempDir;

constexpr unsigned kWaitMs = 30000;
// Short limits, so that a step that runs out ends the capture quickly; a
// page that stops answering stays silent longer than all of them together.
// The engine ends a page's process that stays silent for 10 s, so the
// silence stays below that.
constexpr CaptureTimings kTimings{1200, 2000, 2000};
constexpr int kSilenceMs = 7000;

// A page filled with one colour, with a script of its own.
std::string Page(const std::string& colour, const std::string& script = "", int height = 0) {
  return "<!DOCTYPE html><html><head><style>html,body{margin:0;min-height:100%;background:" +
         colour + "}</style></head><body style='overflow-y: scroll'><div style='height:" +
         std::to_string(height) + "px'></div><script>" + script + "</script></body></html>";
}

// The colour that dominates a pixel, by name.
std::string ColourName(const Bitmap& bitmap, int x, int y) {
  const std::uint8_t* p = bitmap.row(y) + (bitmap.format() == PixelFormat::Bgra32 ? 4 : 3) * x;
  const int b = p[0], g = p[1], r = p[2];
  if (r > 200 && g < 60 && b < 60) return "red";
  if (b > 200 && r < 60 && g < 60) return "blue";
  return "other";
}

std::string ErrorText(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

class SnapshotCaptureTest : public ::vistrel::testing::EngineCapture {
 protected:
  SnapshotCaptureTest() : EngineCapture(kTimings, kWaitMs) {}

  void SetUp() override {
    home.writeIni("[Config]\nSaveDirectory=sz:" + out.path() + "\n" + extraConfig);
    logr.setLevelSource([this] { return shownLevel; });
    logr.setView([this](const std::string& line) {
      lines.push_back(line);
      if (hook && line.rfind(hookLine, 0) == 0) {
        auto run = std::move(hook);
        hook = nullptr;
        run();
      }
    });
    server.ServeHtml("/next", Page("#0000ff"));
    ShowView();
  }

  void RunInPage(const std::string& script) {
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(engine.widget().gobj()), script.c_str(), -1,
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  }

  // Runs the action when the capture logs a line starting so.
  void When(const std::string& line, std::function<void()> action) {
    hookLine = line;
    hook = std::move(action);
  }

  std::string ThumbPath(const std::string& path) const {
    return out.path() + "/" + MD5Hex(server.Url(path)) + ".jpg";
  }
  // The colour in the middle of the thumbnail file written for the address.
  std::string ThumbColour(const std::string& path) const {
    const std::optional<Bitmap> thumb = ::vistrel::testing::ReadJpeg(ThumbPath(path));
    if (!thumb) return "no file";
    return ColourName(*thumb, thumb->width() / 2, thumb->height() / 2);
  }

  bool ViewIsBack() {
    return engine.widget().get_parent() == static_cast<Gtk::Container*>(&window) &&
           !engine.IsOffscreen();
  }

  OverflowStyles ReadStyles() {
    std::optional<Result<OverflowStyles>> read;
    engine.ReadOverflow([&](Result<OverflowStyles> r) { read.emplace(std::move(r)); });
    if (!RunUntil([&] { return read.has_value(); }, kWaitMs) || !read->ok()) return {};
    return read->value();
  }

  std::string extraConfig;
  int shownLevel = 5;
  std::string hookLine;
  std::function<void()> hook;
  MainLoopTimeout later;
};

// ---- pages that move on while a capture runs --------------------------------

struct MoveCase {
  const char* name;
  bool fullHeight;
  int pageHeight;
  // Either the page moves on by its own script, or the test makes it move
  // on when the capture logs this line (right after the next step began).
  const char* script;
  const char* whenLogged;
};
void PrintTo(const MoveCase& c, std::ostream* out) { *out << c.name; }

class MoveOnTest : public SnapshotCaptureTest, public ::testing::WithParamInterface<MoveCase> {
 protected:
  void SetUp() override {
    if (GetParam().fullHeight) extraConfig = "BrowserFullHeight=sz:1\n";
    SnapshotCaptureTest::SetUp();
  }
};

TEST_P(MoveOnTest, TheFileShowsThePageThatNamedItAndThePageMovesOnAfterwards) {
  const MoveCase& c = GetParam();
  server.ServeHtml("/first", Page("#ff0000", c.script, c.pageHeight));
  Load("/first");
  if (*c.whenLogged) {
    When(c.whenLogged, [this] {
      // Once the step's own call is out.
      later.Start(0, [this] { RunInPage("location.href = '/next'"); });
    });
  }
  const std::exception_ptr error = Capture();
  ASSERT_EQ(error, nullptr) << ErrorText(error);
  EXPECT_EQ(status, "Finish ");
  EXPECT_TRUE(ViewIsBack());
  EXPECT_EQ(ThumbColour("/first"), "red");
  EXPECT_EQ(ColourName(state.thumbnail.bitmap(), 160, 120), "red");
  // The page was held still, not stopped: it moves on now.
  ASSERT_TRUE(RunUntil(
      [&] {
        return engine.LocationURL() == server.Url("/next") &&
               engine.readyState() == ReadyState::Complete;
      },
      kWaitMs))
      << "the page never moved on";
  ASSERT_EQ(Capture(), nullptr);
  EXPECT_EQ(ThumbColour("/next"), "blue");
  EXPECT_EQ(ThumbColour("/first"), "red");
}

// Scripts of pages that move on at a moment of the capture.
constexpr const char* kOnHidden =
    "new MutationObserver(() => { if (document.body.style.overflowY === 'hidden') "
    "location.href = '/next'; }).observe(document.body, {attributes: true});";
constexpr const char* kOnRestored =
    "let hidden = false; new MutationObserver(() => { const o = document.body.style.overflowY; "
    "if (o === 'hidden') hidden = true; else if (hidden) location.href = '/next'; })"
    ".observe(document.body, {attributes: true});";
constexpr const char* kOnFirstResize =
    "addEventListener('resize', () => { location.href = '/next'; });";
// Resize events may be merged, so the page watches for its own width again.
constexpr const char* kOnSizeBack =
    "const width = innerWidth; addEventListener('resize', () => { if (innerWidth === width) "
    "location.href = '/next'; });";

INSTANTIATE_TEST_SUITE_P(
    Steps, MoveOnTest,
    ::testing::Values(MoveCase{"while_reading_styles", false, 0, "", "CreateSnapshot: 2"},
                      MoveCase{"while_hiding_scrollbars", false, 0, kOnHidden, ""},
                      MoveCase{"when_sized", false, 0, kOnFirstResize, ""},
                      MoveCase{"while_measuring", true, 0, "", "CreateSnapshot: 4"},
                      MoveCase{"while_enlarging", true, 1500, "", "CreateSnapshot: 5"},
                      MoveCase{"while_drawing", false, 0, "", "url: "},
                      MoveCase{"when_put_back", false, 0, kOnSizeBack, ""},
                      MoveCase{"while_restoring_styles", false, 0, kOnRestored, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- steps that fail or run out ------------------------------------------------

enum class PageTrouble { Silent, ProcessEnds };

struct FailCase {
  const char* name;
  bool fullHeight;
  int pageHeight;
  const char* whenLogged;  // the trouble starts right before the next step
  PageTrouble trouble;
  const char* step;
};
void PrintTo(const FailCase& c, std::ostream* out) { *out << c.name; }

class FailedStepTest : public SnapshotCaptureTest, public ::testing::WithParamInterface<FailCase> {
 protected:
  void SetUp() override {
    if (GetParam().fullHeight) extraConfig = "BrowserFullHeight=sz:1\n";
    SnapshotCaptureTest::SetUp();
  }
};

TEST_P(FailedStepTest, TheCaptureEndsCleanlyAndSaysWhichStepFailedForWhichAddress) {
  const FailCase& c = GetParam();
  server.ServeHtml("/first", Page("#ff0000", "", c.pageHeight));
  Load("/first");
  When(c.whenLogged, [this, &c] {
    if (c.trouble == PageTrouble::Silent) {
      RunInPage("const t = Date.now(); while (Date.now() - t < " + std::to_string(kSilenceMs) +
                ") {}");
    } else {
      webkit_web_view_terminate_web_process(WEBKIT_WEB_VIEW(engine.widget().gobj()));
    }
    // From here on only lines of level 1 show.
    shownLevel = 1;
  });
  const std::size_t before = lines.size();
  const std::exception_ptr error = Capture();
  const std::string url = server.Url("/first");
  const std::string prefix = std::string("Snapshot failed while ") + c.step + ": " + url + " (";
  ASSERT_TRUE(IsCaptureFailure(error)) << ErrorText(error);
  EXPECT_EQ(ErrorText(error).rfind(prefix, 0), 0u) << ErrorText(error);
  if (c.trouble == PageTrouble::Silent) {
    EXPECT_NE(ErrorText(error).find("no answer within"), std::string::npos) << ErrorText(error);
  }
  EXPECT_EQ(status, ErrorText(error));
  const std::vector<std::string> shown(lines.begin() + before, lines.end());
  const auto last = std::find(shown.rbegin(), shown.rend(), ErrorText(error));
  EXPECT_NE(last, shown.rend()) << "no level 1 line says what failed";
  EXPECT_EQ(std::count_if(shown.begin(), shown.end(),
                          [](const std::string& l) { return l.rfind("Overall Time", 0) == 0; }),
            0);
  EXPECT_FALSE(snapshots.Capturing());
  EXPECT_TRUE(ViewIsBack());
  EXPECT_FALSE(g_file_test(ThumbPath("/first").c_str(), G_FILE_TEST_EXISTS));

  // The next capture works: once the page answers again, or in a new page
  // process after the old one has ended.
  shownLevel = 5;
  if (c.trouble == PageTrouble::ProcessEnds) {
    Load("/first");
  }
  // The styles come back once the page answers the writes it was sent.
  EXPECT_EQ(ReadStyles(), (OverflowStyles{"", "", "", "scroll"}));
  ASSERT_EQ(Capture(), nullptr);
  EXPECT_EQ(status, "Finish ");
  EXPECT_EQ(ThumbColour("/first"), "red");
}

INSTANTIATE_TEST_SUITE_P(
    Steps, FailedStepTest,
    ::testing::Values(FailCase{"reading_styles_runs_out", false, 0, "CreateSnapshot: 2",
                               PageTrouble::Silent, "reading the page's styles"},
                      FailCase{"sizing_runs_out", false, 0, "CreateSnapshot: 3d",
                               PageTrouble::Silent, "sizing the view"},
                      FailCase{"measuring_runs_out", true, 0, "CreateSnapshot: 4",
                               PageTrouble::Silent, "measuring the page"},
                      FailCase{"enlarging_runs_out", true, 1500, "CreateSnapshot: 5",
                               PageTrouble::Silent, "enlarging the view"},
                      FailCase{"drawing_runs_out", false, 0, "url: ", PageTrouble::Silent,
                               "drawing the page"},
                      // A page drawn in strips: its first strip is scrolled to.
                      FailCase{"scrolling_to_a_strip_runs_out", true, 20000,
                               "url: ", PageTrouble::Silent, "scrolling the page"},
                      FailCase{"sizing_fails_when_the_page_process_ends", false, 0,
                               "CreateSnapshot: 3d", PageTrouble::ProcessEnds, "sizing the view"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vistrel

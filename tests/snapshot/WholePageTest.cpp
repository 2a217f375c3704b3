// Full-height captures of tall pages drawn in strips, pages that load their
// images only once seen, and scrollbars kept on request, through the
// snapshot engine and a real browser view.
#include <glib.h>
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/Log.h"
#include "browser/BrowserEngine.h"
#include "image/RowWriter.h"
#include "settings/Settings.h"
#include "snapshot/CaptureGeometry.h"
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

constexpr unsigned kWaitMs = 60000;

// Pure colours a resize keeps recognisable, by name.
struct Colour {
  const char* name;
  const char* css;
  int r, g, b;
};
constexpr Colour kBands[] = {{"red", "#ff0000", 255, 0, 0},
                             {"green", "#00ff00", 0, 255, 0},
                             {"blue", "#0000ff", 0, 0, 255},
                             {"yellow", "#ffff00", 255, 255, 0},
                             {"cyan", "#00ffff", 0, 255, 255}};
constexpr Colour kHeader{"magenta", "#ff00ff", 255, 0, 255};
constexpr Colour kSticky{"black", "#000000", 0, 0, 0};
constexpr Colour kWhite{"white", "#ffffff", 255, 255, 255};

constexpr int kBandHeight = 1000;
constexpr int kHeaderHeight = 120;
constexpr int kStickyTop = 3000;
constexpr int kStickyHeight = 100;

// The band colour of a page row.
const Colour& BandAt(int y) { return kBands[(y / kBandHeight) % std::size(kBands)]; }

// A page of the given height in bands of 1000 px, with a header fixed to
// the top of the view and a bar that sticks to it once scrolled past.
std::string BandedPage(int height) {
  std::string bands;
  for (int top = 0; top < height; top += kBandHeight) {
    bands += "<div style='position:absolute;left:0;right:0;top:" + std::to_string(top) +
             "px;height:" + std::to_string(std::min(kBandHeight, height - top)) +
             "px;background:" + BandAt(top).css + "'></div>";
  }
  return "<!DOCTYPE html><html><head><style>html,body{margin:0}</style></head><body>"
         "<div style='position:relative;height:" +
         std::to_string(height) + "px'>" + bands +
         "<div style='height:" + std::to_string(kStickyTop) +
         "px'></div><div style='position:sticky;top:0;height:" + std::to_string(kStickyHeight) +
         "px;background:" + kSticky.css +
         ";z-index:5'></div></div><div style='position:fixed;left:0;right:0;top:0;height:" +
         std::to_string(kHeaderHeight) + "px;background:" + kHeader.css +
         ";z-index:10'></div></body></html>";
}

// The name of the listed colour nearest to a pixel, or "other".
std::string ColourAt(const Bitmap& bitmap, int x, int y) {
  const std::uint8_t* p = bitmap.row(y) + bitmap.bytesPerPixel() * x;
  std::vector<Colour> all(std::begin(kBands), std::end(kBands));
  all.push_back(kHeader);
  all.push_back(kSticky);
  all.push_back(kWhite);
  for (const Colour& c : all) {
    if (std::abs(p[2] - c.r) < 60 && std::abs(p[1] - c.g) < 60 && std::abs(p[0] - c.b) < 60) {
      return c.name;
    }
  }
  return "other(" + std::to_string(p[2]) + "," + std::to_string(p[1]) + "," + std::to_string(p[0]) +
         ")";
}

class WholePageTest : public ::vistrel::testing::EngineCapture {
 protected:
  WholePageTest() : EngineCapture(CaptureTimings{5000, 10000, 10000, 15000, 3000}, kWaitMs) {}

  void Start(const std::string& config, const std::string& saveDirectory = "") {
    home.writeIni("[Config]\nSaveDirectory=sz:" +
                  (saveDirectory.empty() ? out.path() : saveDirectory) + "\n" + config);
    logr.setLevelSource([this] { return shownLevel; });
    logr.setView([this](const std::string& line) { lines.push_back(line); });
    ShowView();
  }

  // What the view shows now, in the window.
  std::optional<Bitmap> DrawView() {
    std::optional<Result<Bitmap>> drawn;
    engine.Draw([&](Result<Bitmap> r) { drawn.emplace(std::move(r)); });
    if (!RunUntil([&] { return drawn.has_value(); }, kWaitMs) || !drawn->ok()) return std::nullopt;
    return std::move(*drawn).value();
  }

  OverflowStyles ReadStyles() {
    std::optional<Result<OverflowStyles>> read;
    engine.ReadOverflow([&](Result<OverflowStyles> r) { read.emplace(std::move(r)); });
    if (!RunUntil([&] { return read.has_value(); }, kWaitMs) || !read->ok()) return {};
    return read->value();
  }

  int shownLevel = 3;
};

// ---- tall pages ---------------------------------------------------------------

struct TallCase {
  const char* name;
  int pageHeight;
  int capturedHeight;
  const char* sourceType;  // the source image's type, or "" for none
};
void PrintTo(const TallCase& c, std::ostream* out) { *out << c.name; }

class TallPageTest : public WholePageTest, public ::testing::WithParamInterface<TallCase> {};

TEST_P(TallPageTest, TheThumbnailHasEveryBandInPlaceAndTheFloatingBarsOnce) {
  const TallCase& c = GetParam();
  Start(std::string("BrowserFullHeight=dword:1\nScrollPass=dword:0\n") +
        (*c.sourceType
             ? std::string("SaveSourceImage=dword:1\nBrowserImageType=") + c.sourceType + "\n"
             : ""));
  server.ServeHtml("/tall", BandedPage(c.pageHeight));
  Load("/tall");
  ASSERT_EQ(Capture(), nullptr);
  EXPECT_EQ(status, "Finish ");

  // The page's arithmetic holds for every height: 800 / 320 is 2.5.
  const int thumbHeight = static_cast<int>(std::nearbyint(c.capturedHeight / 2.5));
  EXPECT_TRUE(Logged("Source: 800x" + std::to_string(c.capturedHeight) + " => Thumb: 320x" +
                     std::to_string(thumbHeight) + "(Ratio: 2.5)"));
  const std::string cut = "Page height " + std::to_string(c.pageHeight) + " px cut to " +
                          std::to_string(kMaxCaptureHeight) + " px: " + server.Url("/tall");
  EXPECT_EQ(Logged(cut), c.pageHeight > kMaxCaptureHeight);

  const Bitmap& thumb = state.thumbnail.bitmap();
  ASSERT_EQ(thumb.width(), 320);
  ASSERT_EQ(thumb.height(), thumbHeight);
  auto at = [&](int pageRow) { return ColourAt(thumb, 160, static_cast<int>(pageRow / 2.5)); };
  // The header and the sticky bar where they stand at the top of the page.
  EXPECT_EQ(at(kHeaderHeight / 2), kHeader.name);
  EXPECT_EQ(at(kStickyTop + kStickyHeight / 2), kSticky.name);
  // Every band in its place, and neither bar again: sampled in the middle
  // of each band and just below each place a strip could begin (every
  // 1024 px), away from the bands' edges.
  std::vector<int> rows;
  for (int top = 0; top < c.capturedHeight; top += kBandHeight) rows.push_back(top + 500);
  for (int top = 1024; top < c.capturedHeight; top += 1024) rows.push_back(top + 40);
  for (int row : rows) {
    const int inBand = row % kBandHeight;
    if (inBand < 30 || inBand > kBandHeight - 30 || row >= c.capturedHeight - 30) continue;
    if (row < kHeaderHeight + 30) continue;
    if (row > kStickyTop - 30 && row < kStickyTop + kStickyHeight + 30) continue;
    ASSERT_EQ(at(row), BandAt(row).name) << "page row " << row;
  }
  // The view is back and the page is as it was: its own overflow styles,
  // and the fixed header shown again at the top.
  EXPECT_FALSE(engine.IsOffscreen());
  EXPECT_EQ(ReadStyles(), (OverflowStyles{"", "", "", ""}));
  const std::optional<Bitmap> shown = DrawView();
  ASSERT_TRUE(shown);
  EXPECT_EQ(ColourAt(*shown, shown->width() / 2, kHeaderHeight / 2), kHeader.name);

  // The thumbnail file holds what JPEG can of it.
  const std::string base = out.path() + "/" + MD5Hex(server.Url("/tall"));
  const std::optional<Bitmap> file = ::vistrel::testing::ReadJpeg(base + ".jpg");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->height(), std::min(thumbHeight, kMaxJpegSide));
  EXPECT_EQ(Logged(base + ".jpg: 320x" + std::to_string(thumbHeight) +
                   " is more than JPEG holds; written as 320x" + std::to_string(kMaxJpegSide)),
            thumbHeight > kMaxJpegSide);

  // The source image, written strip by strip, has every row in its place.
  if (*c.sourceType) {
    const std::optional<Bitmap> source =
        ::vistrel::testing::ReadPng(base + "." + std::string(c.sourceType));
    ASSERT_TRUE(source);
    ASSERT_EQ(source->width(), 800);
    ASSERT_EQ(source->height(), c.capturedHeight);
    EXPECT_EQ(ColourAt(*source, 400, kHeaderHeight / 2), kHeader.name);
    EXPECT_EQ(ColourAt(*source, 400, kStickyTop + kStickyHeight / 2), kSticky.name);
    for (int row : rows) {
      if (row > kStickyTop - 30 && row < kStickyTop + kStickyHeight + 30) continue;
      ASSERT_EQ(ColourAt(*source, 400, row), BandAt(row).name) << "source row " << row;
    }
    // Kept in memory only as its file.
    EXPECT_TRUE(state.source.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Heights, TallPageTest,
                         ::testing::Values(TallCase{"h20000", 20000, 20000, "png"},
                                           TallCase{"h60000", 60000, 60000, ""},
                                           TallCase{"h250000", 250000, kMaxCaptureHeight, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// A tall capture's files go out strip by strip; one that cannot be written
// is reported as after one drawing, and the thumbnail is kept all the same.
TEST_F(WholePageTest, FilesOfATallCaptureThatCannotBeWrittenAreReportedAndTheThumbnailKept) {
  ASSERT_TRUE(g_file_set_contents(out.file("file").c_str(), "x", 1, nullptr));
  const std::string folder = out.file("file/shots");
  shownLevel = 1;
  Start(
      "BrowserFullHeight=dword:1\nScrollPass=dword:0\nSaveSourceImage=dword:1\n"
      "BrowserImageType=sz:png\n",
      folder);
  server.ServeHtml("/tall", BandedPage(20000));
  Load("/tall");
  const std::size_t before = lines.size();
  ASSERT_EQ(Capture(), nullptr);
  const std::vector<std::string> shown(lines.begin() + before, lines.end());
  ASSERT_EQ(shown.size(), 2u) << "one level-1 line per failed file";
  const std::string base = folder + "/" + MD5Hex(server.Url("/tall"));
  const std::string reason = g_strerror(ENOTDIR);
  for (const auto& [line, path] : {std::pair{shown[0], base + ".png"}, {shown[1], base + ".jpg"}}) {
    EXPECT_NE(line.find(path), std::string::npos) << line;
    EXPECT_NE(line.find(reason), std::string::npos) << line;
  }
  EXPECT_EQ(status, shown[1]);
  EXPECT_EQ(state.thumbnail.bitmap().height(), 8000);
  EXPECT_EQ(state.thumbnailFile, "");
}

// ---- images loaded once seen -------------------------------------------------

constexpr int kImageCount = 8;
constexpr int kImageHeight = 600;

enum class Loader { Native, Script };

struct LazyCase {
  const char* name;
  Loader loader;
  bool scrollPass;
};
void PrintTo(const LazyCase& c, std::ostream* out) { *out << c.name; }

// A page of eight red images below each other, 800 x 600 each, that the
// page loads only once they come into sight: by the engine's own lazy
// loading or by a script of the page, as many pages do.
std::string LazyPage(Loader loader) {
  std::string images;
  for (int i = 1; i <= kImageCount; ++i) {
    const std::string src = "/image" + std::to_string(i) + ".svg";
    images += loader == Loader::Native
                  ? "<img loading='lazy' src='" + src + "' width='800' height='600'>"
                  : "<img data-src='" + src + "' width='800' height='600'>";
  }
  const std::string script =
      loader == Loader::Native
          ? ""
          : "<script>const seen = new IntersectionObserver((entries) => {"
            " for (const e of entries) if (e.isIntersecting) {"
            " e.target.src = e.target.dataset.src; seen.unobserve(e.target); } });"
            " document.querySelectorAll('img').forEach((i) => seen.observe(i));</script>";
  return "<!DOCTYPE html><html><head><style>html,body{margin:0;background:#fff}"
         "img{display:block}</style></head><body>" +
         images + script + "</body></html>";
}

class LazyPageTest : public WholePageTest, public ::testing::WithParamInterface<LazyCase> {};

TEST_P(LazyPageTest, EveryImageIsPaintedWhenThePassRuns) {
  const LazyCase& c = GetParam();
  Start(std::string("BrowserFullHeight=dword:1\nScrollPass=dword:") + (c.scrollPass ? "1" : "0") +
        "\n");
  for (int i = 1; i <= kImageCount; ++i) {
    LoopbackServer::Response image;
    image.contentType = "image/svg+xml";
    image.body =
        "<svg xmlns='http://www.w3.org/2000/svg' width='800' height='600'>"
        "<rect width='800' height='600' fill='#ff0000'/></svg>";
    // Slow enough that an image asked for only by the capture cannot be
    // there unless the capture waits for it.
    image.delayMs = 800;
    server.Serve("/image" + std::to_string(i) + ".svg", image);
  }
  server.ServeHtml("/lazy", LazyPage(c.loader));
  Load("/lazy");
  ASSERT_EQ(Capture(), nullptr);
  const Bitmap& thumb = state.thumbnail.bitmap();
  ASSERT_EQ(thumb.height(), kImageCount * kImageHeight * 320 / 800);
  std::vector<std::string> painted;
  for (int i = 0; i < kImageCount; ++i) {
    painted.push_back(ColourAt(thumb, 160, (i * kImageHeight + kImageHeight / 2) * 320 / 800));
  }
  if (c.scrollPass) {
    EXPECT_EQ(painted, std::vector<std::string>(kImageCount, "red"));
  } else {
    // Without the pass the last image, far below the first view, is not
    // there yet when the page is drawn.
    EXPECT_EQ(painted.back(), "white");
  }
}

INSTANTIATE_TEST_SUITE_P(Loaders, LazyPageTest,
                         ::testing::Values(LazyCase{"native", Loader::Native, true},
                                           LazyCase{"script", Loader::Script, true},
                                           LazyCase{"native_without_pass", Loader::Native, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- scrollbars ------------------------------------------------------------------

struct ScrollbarCase {
  const char* name;
  bool show;
};
void PrintTo(const ScrollbarCase& c, std::ostream* out) { *out << c.name; }

class ScrollbarTest : public WholePageTest, public ::testing::WithParamInterface<ScrollbarCase> {};

TEST_P(ScrollbarTest, TheRightEdgeShowsTheScrollbarOnlyWhenAskedFor) {
  const ScrollbarCase& c = GetParam();
  Start(std::string("ShowScrollBars=dword:") + (c.show ? "1" : "0") +
        "\nThumbWidth=dword:800\nThumbHeight=dword:600\n");
  // A page five times as tall as the view.
  server.ServeHtml("/scrolls",
                   "<!DOCTYPE html><html><head><style>html,body{margin:0;background:#ff0000}"
                   "</style></head><body><div style='height:3000px'></div></body></html>");
  Load("/scrolls");
  ASSERT_EQ(Capture(), nullptr);
  const Bitmap& thumb = state.thumbnail.bitmap();
  ASSERT_GT(thumb.width(), 10);
  // The middle of the page is the page's; its right edge is the
  // scrollbar's when it is kept.
  EXPECT_EQ(ColourAt(thumb, thumb.width() / 2, 100), "red");
  const std::string edge = ColourAt(thumb, thumb.width() - 4, 100);
  if (c.show) {
    EXPECT_NE(edge, "red");
    // The slider stands at the top, a fifth of the track long, darker
    // than the track below it.
    const int x = thumb.width() - 10;
    EXPECT_LT(thumb.row(60)[3 * x], thumb.row(400)[3 * x] - 40);
  } else {
    EXPECT_EQ(edge, "red");
  }
  // The toolkit's own setting is back as it was.
  gboolean overlay = FALSE;
  g_object_get(gtk_settings_get_default(), "gtk-overlay-scrolling", &overlay, nullptr);
  EXPECT_TRUE(overlay);
}

INSTANTIATE_TEST_SUITE_P(Settings, ScrollbarTest,
                         ::testing::Values(ScrollbarCase{"shown", true},
                                           ScrollbarCase{"hidden", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vistrel

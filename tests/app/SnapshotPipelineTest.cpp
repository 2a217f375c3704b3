// Captures of pages served on loopback, through the real main window.
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/MainWindow.h"
#include "app/Program.h"
#include "base/Log.h"
#include "settings/Settings.h"
#include "snapshot/SnapshotEngine.h"
#include "snapshot/SnapshotNaming.h"
#include "support/LoopbackPorts.h"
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

// The margins and padding are cleared so that a single block sets the size of the page: a block of
// 1024 × 3000 gives a page of 1024 × 3000, with no browser default margin added to the expected
// sizes.
std::string Page(const std::string& body, const std::string& style = "") {
  return "<!DOCTYPE html><html><head><title>T</title><style>html,body{margin:0;padding:0}" + style +
         "</style></head><body>" + body + "</body></html>";
}

std::string Block(int width, int height, const std::string& colour = "#fff") {
  return "<div style='width:" + std::to_string(width) + "px;height:" + std::to_string(height) +
         "px;background:" + colour + "'></div>";
}

// Shared base of the capture tests. SetUp only writes the configuration; the program is created
// later, in Start, so a test can write another configuration in between. The usual order is
// therefore: configure, serve a page, Start, Capture, then look at the log, the files and
// captureState().
class SnapshotPipelineTest : public ::testing::Test {
 protected:
  // extraConfig is read here, so a derived fixture has to fill it before it calls this method.
  // Setting it later has no effect on the file.
  void SetUp() override {
    home.writeIni("[Config]\nSaveDirectory=sz:" + out.path() + "/shots/\n" +
                  ::vistrel::testing::FreeHttpPortLine() + extraConfig);
  }

  // Starts the program, loads the page and waits until it is complete.
  void Start(const std::string& path) {
    // Creates the program only now, after the configuration is written. If one is still held,
    // emplace destroys it before building the next.
    program.emplace();
    program->window().show();
    program->browser().Navigate(server.Url(path));
    ASSERT_TRUE(RunUntil(
        [&] {
          // The ready state alone is not enough: the blank page shown before the navigation can be
          // complete too, and a capture would then be taken of that page.
          return program->browser().readyState() == ReadyState::Complete &&
                 program->browser().LocationURL() != "about:blank";
        },
        kWaitMs));
    // The address bar attaches half a second after start and logs it; that
    // line must not fall among a capture's lines.
    ASSERT_TRUE(RunUntil([&] { return program->window().addressBarAttached(); }, kWaitMs));
  }

  // Runs one capture to its end; returns the error that left it, if any.
  std::exception_ptr Capture() {
    // Two levels of empty have to be told apart. The optional is empty until the callback has run;
    // once it has, a null exception_ptr means that the capture ended without an error. After a
    // timeout this method also returns null, but the expectation has already failed the test by
    // then.
    std::optional<std::exception_ptr> result;
    program->snapshots().CreateSnapshot([&](std::exception_ptr e) { result = e; });
    EXPECT_TRUE(RunUntil([&] { return result.has_value(); }, kWaitMs)) << "capture never ended";
    return result.value_or(nullptr);
  }

  // Takes the text of the log view apart at its newlines. A last piece without a newline is left
  // out, so "a\nb\nc" gives "a" and "b", and an empty log gives an empty list.
  std::vector<std::string> LogLines() {
    const std::string text = program->window().logView().get_buffer()->get_text();
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (auto end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return lines;
  }

  // The name is the MD5 of the address the browser shows at the time of the call, so the result
  // changes after a navigation and the program must exist. It fits the default naming only; the
  // test with AutoName builds its path itself.
  std::string ThumbPath(const std::string& ext = ".jpg") {
    return out.path() + "/shots/" + MD5Hex(program->browser().LocationURL()) + ext;
  }

  // Both halves are needed: the widget must sit in the window's browser page again, and the
  // browser must have left its offscreen state. The cast lets the two pointers be compared as the
  // same type.
  bool ViewIsBackInTheWindow() {
    return program->browser().widget().get_parent() ==
               static_cast<const Gtk::Container*>(&program->window().browserPage()) &&
           !program->browser().IsOffscreen();
  }

  // Level 5 lets the numbered "CreateSnapshot" steps into the log, which some tests compare line
  // by line. A derived fixture that assigns its own text drops this level unless it repeats it.
  std::string extraConfig = "Loglevel=dword:5\n";
  ConfigHome home;
  TempDir out;
  LoopbackServer server;
  // Declared last and so destroyed first, while the server, the output folder and the
  // configuration folder still exist.
  std::optional<Program> program;
};

TEST_F(SnapshotPipelineTest, DefaultCaptureWritesTheThumbnailWithEveryLogLineInOrder) {
  server.ServeHtml("/page", Page(Block(100, 100)));
  Start("/page");
  // Removes what starting and loading have logged, so that index 0 is the first line of the
  // capture.
  program->window().logView().get_buffer()->set_text("");
  ASSERT_EQ(Capture(), nullptr);
  const auto lines = LogLines();
  const std::string url = program->browser().LocationURL();
  const std::vector<std::string> expectedPrefix = {
      "CreateSnapshot: 1" + url,  "CreateSnapshot: 2",
      "CreateSnapshot: 3a",       "CreateSnapshot: 3b",
      "CreateSnapshot: 3c",       "CreateSnapshot: 3d",
      "CreateSnapshot: 4",        "Source: 800x600 => Thumb: 320x240(Ratio: -1)",
      "Create Snapshot from ...", "url: " + url,
      "Resize Image ...",         "Resize Filter: Triangle => 1"};
  // The 12 fixed lines are followed by at least three more: two times and the saved file. The
  // times differ from run to run, so only their beginnings are compared.
  ASSERT_GE(lines.size(), expectedPrefix.size() + 3);
  for (std::size_t i = 0; i < expectedPrefix.size(); ++i) EXPECT_EQ(lines[i], expectedPrefix[i]);
  EXPECT_EQ(lines[expectedPrefix.size()].rfind("Resizing Time: ", 0), 0u);
  // The capture's time ends with its thumbnail; the file is written once the
  // view is back.
  EXPECT_EQ(lines[expectedPrefix.size() + 1].rfind("Overall Time: ", 0), 0u);
  EXPECT_EQ(lines[expectedPrefix.size() + 2], "Save Thumb: " + ThumbPath());
  // Together with the check above, this shows that no different line ends the log after the file
  // was saved.
  EXPECT_EQ(lines.back(), "Save Thumb: " + ThumbPath());
  // The status bar names the file written, with one separator before its name.
  EXPECT_EQ(program->window().statusText(StatusPanel::Text), "Gespeichert: " + ThumbPath());
  // The configured folder ends in a slash here. As the status text equals this path, a separator
  // added a second time would show up in the comparison above.
  EXPECT_EQ(ThumbPath().find("//"), std::string::npos);
  EXPECT_TRUE(g_file_test(ThumbPath().c_str(), G_FILE_TEST_IS_REGULAR));
  EXPECT_EQ(program->captureState().thumbnail.bitmap().width(), 320);
  EXPECT_EQ(program->captureState().thumbnail.bitmap().height(), 240);
  EXPECT_EQ(program->captureState().source.bitmap().width(), 800);
  EXPECT_EQ(program->captureState().source.bitmap().height(), 600);
  EXPECT_TRUE(ViewIsBackInTheWindow());
}

// The thumbnail is handed on while the view is still offscreen, so a waiting
// request need not wait for the view to go back or for the files; a source
// image to be written comes first all the same.
TEST_F(SnapshotPipelineTest, TheThumbnailIsReadyBeforeTheViewIsBackAndTheFilesAreWritten) {
  // Both rounds use one fixture, so each writes its own configuration and starts a new program.
  for (const bool sourceImage : {false, true}) {
    SCOPED_TRACE(sourceImage ? "with source image" : "thumbnail only");
    home.writeIni("[Config]\nSaveDirectory=sz:" + out.path() + "/shots\nSaveSourceImage=sz:" +
                  (sourceImage ? "1" : "0") + "\nBrowserImageType=sz:png\n");
    server.ServeHtml("/page", Page(Block(100, 100)));
    Start("/page");
    int calls = 0;
    // hadThumbnail and thumbFileWas begin with the values that fail below, so a listener that is
    // never called cannot pass for a correct one.
    bool hadThumbnail = false, viewWasBack = true, thumbFileWas = true, sourceFileWas = false;
    // The listener runs in the middle of the capture and only records what it finds. The checks
    // come after the capture has ended, when these states have changed again.
    program->snapshots().setThumbnailListener([&] {
      ++calls;
      hadThumbnail = !program->captureState().thumbnail.empty();
      viewWasBack = ViewIsBackInTheWindow();
      thumbFileWas = g_file_test(ThumbPath().c_str(), G_FILE_TEST_EXISTS);
      sourceFileWas = g_file_test(ThumbPath(".png").c_str(), G_FILE_TEST_EXISTS);
    });
    ASSERT_EQ(Capture(), nullptr);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(hadThumbnail);
    EXPECT_EQ(viewWasBack, sourceImage) << "the view goes back first only for a source image";
    EXPECT_FALSE(thumbFileWas);
    EXPECT_EQ(sourceFileWas, sourceImage);
    EXPECT_TRUE(ViewIsBackInTheWindow());
    EXPECT_TRUE(g_file_test(ThumbPath().c_str(), G_FILE_TEST_IS_REGULAR));
    EXPECT_EQ(program->captureState().source.bitmap().width(), 800);
    EXPECT_EQ(program->captureState().thumbnailFile, ThumbPath());
    // The path is kept because ThumbPath asks the running program for its address. The file has to
    // go as well: the next round serves the same address and so gets the same name, and a leftover
    // thumbnail would look as if it had been written before the listener ran.
    const std::string written = ThumbPath();
    program.reset();
    g_remove(written.c_str());
  }
}

// A save folder that cannot be written to (here a path through a file) is
// reported; the thumbnail is kept in memory all the same.
TEST_F(SnapshotPipelineTest, UnwritableFilesAreReportedInTheLogAndTheStatusBar) {
  // A regular file stands where the path needs a folder, so creating "shots" below it fails with
  // ENOTDIR, whatever rights the user running the test has.
  ASSERT_TRUE(g_file_set_contents((out.path() + "/file").c_str(), "x", 1, nullptr));
  home.writeIni("[Config]\nSaveDirectory=sz:" + out.path() +
                "/file/shots\nSaveSourceImage=sz:1\nBrowserImageType=sz:png\nLoglevel=dword:1\n");
  server.ServeHtml("/page", Page(Block(10, 10)));
  Start("/page");
  program->window().logView().get_buffer()->set_text("");
  ASSERT_EQ(Capture(), nullptr);
  const std::string base = out.path() + "/file/shots/" + MD5Hex(program->browser().LocationURL());
  const auto lines = LogLines();
  // At level 1 the steps of the capture stay out of the log, which leaves the failures: the source
  // image first, then the thumbnail.
  ASSERT_EQ(lines.size(), 2u) << "one level-1 line per failed file";
  const std::string reason = g_strerror(ENOTDIR);
  for (const auto& [line, path] : {std::pair{lines[0], base + ".png"}, {lines[1], base + ".jpg"}}) {
    EXPECT_NE(line.find(path), std::string::npos) << line;
    EXPECT_NE(line.find(reason), std::string::npos) << line;
  }
  // The status bar holds a single text, so the later failure, that of the thumbnail, is the one
  // left standing.
  EXPECT_EQ(program->window().statusText(StatusPanel::Text), lines[1]);
  EXPECT_EQ(program->captureState().thumbnail.bitmap().width(), 320);
}

// A name longer than the file system takes (the string scheme of a long
// address) is cut and completed with the address's MD5, and written.
TEST_F(SnapshotPipelineTest, ANameTooLongForTheFileSystemIsCutAndWritten) {
  home.writeIni("[Config]\nSaveDirectory=sz:" + out.path() + "/shots\nAutoName=sz:string\n");
  // 400 letters in the path alone exceed the 255 allowed for a name.
  const std::string path = "/" + std::string(400, 'a');
  server.ServeHtml(path, Page(Block(10, 10)));
  Start(path);
  ASSERT_EQ(Capture(), nullptr);
  const std::string url = program->browser().LocationURL();
  const std::string name = FitNameToLimit(UrlToFileName(url), url, 255);
  // The name stops short of 255 by kLongestNameEnding, which leaves room for what is appended to
  // it, such as ".jpg".
  EXPECT_EQ(name.size(), 255 - kLongestNameEnding);
  EXPECT_TRUE(name.ends_with(MD5Hex(url))) << name;
  EXPECT_TRUE(g_file_test((out.path() + "/shots/" + name + ".jpg").c_str(), G_FILE_TEST_IS_REGULAR))
      << name;
}

// One page size with the sizes expected for it. The browser size is the configured minimum; the
// capture size is what must come out after growing to the page; the thumbnail is 320 wide in each
// case, so only its height is listed.
struct FullHeightCase {
  const char* name;
  int browserWidth, browserHeight;
  int pageWidth, pageHeight;
  int captureWidth, captureHeight, thumbHeight;
};
// GoogleTest finds this overload through the type's namespace and prints the case's name in place
// of its raw bytes.
void PrintTo(const FullHeightCase& c, std::ostream* out) { *out << c.name; }

class FullHeightTest : public SnapshotPipelineTest,
                       public ::testing::WithParamInterface<FullHeightCase> {
 protected:
  // The configuration text must be complete before the base SetUp writes it, so the base is called
  // last.
  void SetUp() override {
    const auto& c = GetParam();
    extraConfig = "BrowserFullHeight=sz:1\nBrowserWidth=dword:" + std::to_string(c.browserWidth) +
                  "\nBrowserHeight=dword:" + std::to_string(c.browserHeight) + "\n";
    SnapshotPipelineTest::SetUp();
  }
};

TEST_P(FullHeightTest, CaptureGrowsToThePageAndTheThumbnailKeepsItsProportions) {
  const auto& c = GetParam();
  server.ServeHtml("/page", Page(Block(c.pageWidth, c.pageHeight, "#4080c0")));
  Start("/page");
  ASSERT_EQ(Capture(), nullptr);
  EXPECT_EQ(program->captureState().source.bitmap().width(), c.captureWidth);
  EXPECT_EQ(program->captureState().source.bitmap().height(), c.captureHeight);
  EXPECT_EQ(program->captureState().thumbnail.bitmap().width(), 320);
  EXPECT_EQ(program->captureState().thumbnail.bitmap().height(), c.thumbHeight);
  EXPECT_TRUE(ViewIsBackInTheWindow());
}

// The two cases 640 wide are halved and land between two heights: 1001 gives 500.5 and is expected
// as 500, 1003 gives 501.5 and is expected as 502, the even neighbour both times. The page of 300
// × 200 shows that a capture never shrinks below the browser size: it stays 800 × 600 and gives
// 320 × 240. The names become part of the test names, so they must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Pages, FullHeightTest,
    ::testing::Values(FullHeightCase{"wide_and_tall", 800, 600, 1024, 3000, 1024, 3000, 937},
                      FullHeightCase{"half_to_even_down", 640, 600, 640, 1001, 640, 1001, 500},
                      FullHeightCase{"half_to_even_up", 640, 600, 640, 1003, 640, 1003, 502},
                      FullHeightCase{"smaller_than_browser", 800, 600, 300, 200, 800, 600, 240}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SnapshotPipelineTest, ThumbnailPixelsShowTheColouredBlocks) {
  // Four 400 × 300 quadrants at the 800 × 600 capture size.
  const std::string row = "<div style='display:flex'>";
  server.ServeHtml("/blocks",
                   Page(row + Block(400, 300, "#ff0000") + Block(400, 300, "#00ff00") + "</div>" +
                        row + Block(400, 300, "#0000ff") + Block(400, 300, "#ffff00") + "</div>"));
  Start("/blocks");
  ASSERT_EQ(Capture(), nullptr);
  const Bitmap& thumb = program->captureState().thumbnail.bitmap();
  ASSERT_EQ(thumb.width(), 320);
  ASSERT_EQ(thumb.height(), 240);
  struct Probe {
    int x, y, r, g, b;
  };
  // Going from 800 × 600 to 320 × 240 divides by 2.5, so each quadrant of 400 × 300 becomes 160 ×
  // 120. The probes sit at the quadrants' centres, the first at 80, 60, as far from the mixed
  // edges as possible.
  for (const Probe& p : {Probe{80, 60, 255, 0, 0}, Probe{240, 60, 0, 255, 0},
                         Probe{80, 180, 0, 0, 255}, Probe{240, 180, 255, 255, 0}}) {
    // JPEG-free, but the filter still mixes in the neighbouring blocks near
    // their edges.
    const std::uint8_t* px = thumb.row(p.y) + 3 * p.x;
    // A pixel takes three bytes in the order blue, green, red, so red is read from index 2.
    EXPECT_NEAR(px[2], p.r, 12) << p.x << "," << p.y;
    EXPECT_NEAR(px[1], p.g, 12) << p.x << "," << p.y;
    EXPECT_NEAR(px[0], p.b, 12) << p.x << "," << p.y;
  }
}

// Both of one type would share a path, and the thumbnail would replace the
// source the user asked for.
TEST_F(SnapshotPipelineTest, SourceOfTheThumbnailsTypeIsWrittenBesideIt) {
  // Source and thumbnail are both set to bmp, which forces the clash. The thumbnail keeps the
  // plain name and the source gets "-full" before its extension.
  home.writeIni("[Config]\nSaveDirectory=sz:" + out.path() +
                "/shots\nSaveSourceImage=sz:1\nBrowserImageType=sz:bmp\nThumbImageType=sz:bmp\n");
  server.ServeHtml("/page", Page(Block(10, 10)));
  Start("/page");
  program->window().logView().get_buffer()->set_text("");
  ASSERT_EQ(Capture(), nullptr);
  const std::string path = ThumbPath(".bmp");
  const std::string thumb = ::vistrel::testing::ReadFile(path);
  // A BMP file stores its bits per pixel as two bytes at offset 28, low byte first. 30 bytes are
  // thus the least that holds the field, and the low byte alone is enough to tell 24 from 32.
  ASSERT_GE(thumb.size(), 30u);
  EXPECT_EQ(static_cast<unsigned char>(thumb[28]), 24);  // bits per pixel of the thumbnail
  const std::string sourcePath = ThumbPath("-full.bmp");
  const std::string source = ::vistrel::testing::ReadFile(sourcePath);
  ASSERT_GE(source.size(), 30u) << sourcePath;
  EXPECT_EQ(static_cast<unsigned char>(source[28]), 32);  // the capture itself
  const auto lines = LogLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "Save Sourceimage: " + out.path() + "/shots/" +
                          MD5Hex(program->browser().LocationURL()) + "-full.bmp"),
            lines.end());
  // Writing the source logs its path a second time under "Save Thumb: ", besides the "Save
  // Sourceimage: " line. Each of the two files must have exactly one such line.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Save Thumb: " + sourcePath), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Save Thumb: " + path), 1);
}

// With different types the extensions already keep the files apart, so the source is expected
// under the plain name, without "-full".
TEST_F(SnapshotPipelineTest, BmpSourceImageKeepsThe32BitCapture) {
  home.writeIni("[Config]\nSaveDirectory=sz:" + out.path() +
                "/shots\nSaveSourceImage=sz:1\nBrowserImageType=sz:bmp\n");
  server.ServeHtml("/page", Page(Block(10, 10)));
  Start("/page");
  ASSERT_EQ(Capture(), nullptr);
  const std::string bmp = ::vistrel::testing::ReadFile(ThumbPath(".bmp"));
  ASSERT_GE(bmp.size(), 30u);
  EXPECT_EQ(static_cast<unsigned char>(bmp[28]), 32);
  EXPECT_TRUE(g_file_test(ThumbPath(".jpg").c_str(), G_FILE_TEST_IS_REGULAR));
}

struct OverflowCase {
  const char* name;
  bool showScrollBars;
  const char* duringCapture;
};
void PrintTo(const OverflowCase& c, std::ostream* out) { *out << c.name; }

class OverflowTest : public SnapshotPipelineTest,
                     public ::testing::WithParamInterface<OverflowCase> {
 protected:
  // Level 5 is repeated because this text replaces the default one, and the test waits for the
  // line "CreateSnapshot: 4", which would not come at a lower level that leaves the steps out.
  void SetUp() override {
    extraConfig = std::string("ShowScrollBars=sz:") + (GetParam().showScrollBars ? "1" : "0") +
                  "\nLoglevel=dword:5\n";
    SnapshotPipelineTest::SetUp();
  }
};

TEST_P(OverflowTest, BodyOverflowDuringAndAfterTheCapture) {
  server.ServeHtml("/scroll", "<!DOCTYPE html><html><body style='overflow-y: scroll'>" +
                                  Block(100, 2000) + "</body></html>");
  Start("/scroll");
  // Page calls run in order, so a read asked for once the capture has sized
  // the view sees the styles of the capture.
  std::optional<OverflowStyles> during;
  // The log line serves as the signal that the capture has reached the wanted point. The read is
  // requested from inside the capture, before the styles are put back.
  program->logger().setView([&](const std::string& line) {
    if (line == "CreateSnapshot: 4") {
      program->browser().ReadOverflow([&](Result<OverflowStyles> r) {
        if (r.ok()) during = r.value();
      });
    }
  });
  ASSERT_EQ(Capture(), nullptr);
  // The answer to the read arrives on its own callback, so the end of the capture does not
  // guarantee that it is there.
  ASSERT_TRUE(RunUntil([&] { return during.has_value(); }, kWaitMs));
  // Index 3 holds the body's overflow-y, the one style the served page sets.
  EXPECT_EQ((*during)[3], GetParam().duringCapture);
  std::optional<OverflowStyles> after;
  program->browser().ReadOverflow([&](Result<OverflowStyles> r) {
    if (r.ok()) after = r.value();
  });
  ASSERT_TRUE(RunUntil([&] { return after.has_value(); }, kWaitMs));
  // The inline styles must come back exactly as the page had them. The three it never set have to
  // be empty again, not merely hold a value that looks the same.
  EXPECT_EQ(*after, (OverflowStyles{"", "", "", "scroll"}));
}

INSTANTIATE_TEST_SUITE_P(Settings, OverflowTest,
                         ::testing::Values(OverflowCase{"hidden_for_the_capture", false, "hidden"},
                                           OverflowCase{"untouched_when_shown", true, "scroll"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A page of any height is drawn in strips; one wider than a drawing can be
// is not drawn at all.
TEST_F(SnapshotPipelineTest, PageTooWideToDrawFailsTheDrawingStageCleanly) {
  // Growing to the page applies to the width as well, so the page of 40000 pixels below asks for a
  // capture of that width.
  home.writeIni("[Config]\nSaveDirectory=sz:" + out.path() + "/shots\nBrowserFullHeight=sz:1\n");
  server.ServeHtml("/small", Page(Block(50, 50, "#00ff00")));
  server.ServeHtml("/tall", Page(Block(40000, 800, "#ff0000")));
  Start("/small");
  ASSERT_EQ(Capture(), nullptr);
  // Real copies, not references, since captureState() is compared with them after the second
  // capture.
  const Bitmap thumbBefore = program->captureState().thumbnail.bitmap();
  const Bitmap sourceBefore = program->captureState().source.bitmap();
  program->browser().Navigate(server.Url("/tall"));
  ASSERT_TRUE(RunUntil(
      [&] {
        // The small page is already complete when the navigation starts, so the address has to be
        // checked too.
        return program->browser().readyState() == ReadyState::Complete &&
               program->browser().LocationURL().find("/tall") != std::string::npos;
      },
      kWaitMs));
  // A failed drawing is not handed to the callback as an error. It shows in what stays the same:
  // both bitmaps are still those of the small page, and no file exists under the new address.
  ASSERT_EQ(Capture(), nullptr);
  EXPECT_EQ(program->captureState().thumbnail.bitmap(), thumbBefore);
  EXPECT_EQ(program->captureState().source.bitmap(), sourceBefore);
  EXPECT_FALSE(g_file_test(ThumbPath().c_str(), G_FILE_TEST_EXISTS));
  EXPECT_TRUE(ViewIsBackInTheWindow());
  EXPECT_EQ(program->window().statusText(StatusPanel::Text), "Finish ");
}

TEST_F(SnapshotPipelineTest, DocumentWithoutBodyFailsBeforeChangingAnythingAndANewCaptureCanStart) {
  // An SVG document has no body element, so asking for the body's styles fails, and here the error
  // does reach the callback.
  server.Serve("/image.svg", {200,
                              "image/svg+xml",
                              "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>",
                              {}});
  Start("/image.svg");
  EXPECT_NE(Capture(), nullptr);
  EXPECT_TRUE(ViewIsBackInTheWindow());
  // A capture that ends in an error must also clear the running state, or the second capture below
  // could not start.
  EXPECT_FALSE(program->snapshots().Capturing());
  EXPECT_FALSE(g_file_test(ThumbPath().c_str(), G_FILE_TEST_EXISTS));
  // With scrollbars shown the page is not asked for its styles, so the same
  // page is captured.
  program->settings().SetShowScrollBars(true);
  EXPECT_EQ(Capture(), nullptr);
  EXPECT_TRUE(g_file_test(ThumbPath().c_str(), G_FILE_TEST_IS_REGULAR));
}

}  // namespace
}  // namespace vistrel

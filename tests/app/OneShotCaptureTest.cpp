// One-shot captures of pages served on loopback, in a browser no window shows.
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "app/OneShotCapture.h"
#include "app/StringTable.h"
#include "settings/Settings.h"
#include "snapshot/SnapshotNaming.h"
#include "support/ImageFiles.h"
#include "support/LoopbackPorts.h"
#include "support/LoopbackServer.h"
#include "support/TempDir.h"

namespace vistrel {
namespace {

using namespace vistrel::testing;

// A page of one colour, so that a thumbnail shows which page it is.
std::string ColourPage(const std::string& colour) {
  // Without a margin and at full height the colour covers the whole view, so the middle pixel of a
  // thumbnail shows it.
  return "<!DOCTYPE html><html><head><style>html,body{margin:0;height:100%;background:" + colour +
         "}</style></head><body></body></html>";
}

// The newline at the end of the text adds no empty line: "a\nb\n" gives two lines, and an empty
// text gives none.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Runs captures against a private config home and collects what they print. Configure comes before
// Run, which reads the settings afresh each time. out and err go on growing over several runs in
// one test, so a test that runs twice empties what it compares.
class OneShotCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.ServeHtml("/red", ColourPage("#ff0000"));
    server.ServeHtml("/blue", ColourPage("#0000ff"));
  }
  void Configure(const std::string& config) {
    // The given lines join the [Config] section behind SaveDirectory, so each has to be a full
    // "Name=type:value" line with its newline.
    home.writeIni("[Config]\nSaveDirectory=sz:" + shots.path() + "\n" + config);
  }
  ExitStatus Run(const std::vector<std::string>& addresses, bool progress = false,
                 unsigned limitMs = OneShotCapture::kLoadLimitMs,
                 int jobs = CommandLine::kDefaultJobs) {
    // A new Settings for each run sees what Configure wrote last. The override is applied before
    // the capture is built, and only to this object.
    Settings settings;
    if (output) settings.OverrideSaveDirectory(*output);
    OneShotCapture capture(settings, texts, out, err, progress, limitMs, jobs);
    return capture.Run(addresses);
  }
  // The colour in the middle of a thumbnail, as blue, green, red.
  static std::vector<int> Middle(const Bitmap& bitmap) {
    // A pixel takes three bytes. In a 320x240 thumbnail this is row 120, byte 480, which is column
    // 160.
    const std::uint8_t* pixel = bitmap.row(bitmap.height() / 2) + 3 * (bitmap.width() / 2);
    return {pixel[0], pixel[1], pixel[2]};
  }
  static bool Near(const std::vector<int>& colour, const std::vector<int>& expected) {
    // JPEG is lossy, so each channel may be off by up to 8: for an expected 255, 247 still passes
    // and 246 does not.
    for (std::size_t i = 0; i < 3; ++i) {
      if (std::abs(colour[i] - expected[i]) > 8) return false;
    }
    return true;
  }

  // Declared first, so it is destroyed last and outlives the other members.
  ConfigHome home;
  const Localization texts;
  TempDir shots;
  // While empty, a run saves to the SaveDirectory setting; a test that sets it gets the override
  // instead.
  std::optional<std::string> output;
  LoopbackServer server;
  std::ostringstream out;
  std::ostringstream err;
};

TEST_F(OneShotCaptureTest, EachPageIsWrittenAndItsPathPrinted) {
  Configure("");
  const std::string red = server.Url("/red"), blue = server.Url("/blue");
  EXPECT_EQ(Run({red, blue}), ExitStatus::Success) << err.str();
  const std::vector<std::string> expected = {shots.file(MD5Hex(red) + ".jpg"),
                                             shots.file(MD5Hex(blue) + ".jpg")};
  // The standard output holds the paths and nothing else, in the order of the addresses, so that
  // other programs can read it.
  EXPECT_EQ(Lines(out.str()), expected);
  EXPECT_EQ(err.str(), "");
  // In the order blue, green, red: {0, 0, 255} is the red page and {255, 0, 0} the blue one.
  const std::vector<std::vector<int>> colours = {{0, 0, 255}, {255, 0, 0}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const std::optional<Bitmap> thumb = ReadJpeg(expected[i]);
    ASSERT_TRUE(thumb) << expected[i];
    EXPECT_EQ(thumb->width(), 320);
    EXPECT_EQ(thumb->height(), 240);
    EXPECT_TRUE(Near(Middle(*thumb), colours[i])) << expected[i];
  }
}

// With two jobs a slow first page does not hold the next ones back, yet the
// lines come in the order of the addresses: the quick page's file is
// written before the slow one's, and its line printed after it.
TEST_F(OneShotCaptureTest, JobsCaptureAtOnceAndKeepTheOrderOfTheAddresses) {
  Configure("");
  LoopbackServer::Response slow;
  slow.body = ColourPage("#00ff00");
  // Long enough for the second view to finish /red while the first still waits for this answer.
  slow.delayMs = 2500;
  server.Serve("/slow", slow);
  // Nothing listens on this port, so the connection fails and one address in the middle of the
  // list has no file.
  const std::string closed = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/";
  const std::string first = server.Url("/slow"), red = server.Url("/red"),
                    blue = server.Url("/blue");
  // With two jobs, /slow holds one view while the other takes the next addresses. One failed
  // address is enough for CaptureFailed, though the other three are written.
  EXPECT_EQ(Run({first, red, closed, blue}, true, OneShotCapture::kLoadLimitMs, 2),
            ExitStatus::CaptureFailed);
  const std::vector<std::string> files = {shots.file(MD5Hex(first) + ".jpg"),
                                          shots.file(MD5Hex(red) + ".jpg"),
                                          shots.file(MD5Hex(blue) + ".jpg")};
  // The failed address leaves no gap: three paths for four addresses, still in order.
  EXPECT_EQ(Lines(out.str()), files);
  const std::vector<std::string> errors = Lines(err.str());
  const std::string failure = "vistrel: " + closed + ": die Seite konnte nicht geladen werden";
  // The failure is counted and not looked up at a fixed place, because progress lines share this
  // output and two jobs may mix them in differing order.
  ASSERT_EQ(std::count(errors.begin(), errors.end(), failure), 1) << err.str();
  // Each address's progress line comes as a view takes it, all before the end.
  for (std::size_t i = 0; i < 4; ++i) {
    const std::string progress = "[" + std::to_string(i + 1) + "/4] ";
    EXPECT_EQ(std::count_if(errors.begin(), errors.end(),
                            [&](const std::string& line) { return line.starts_with(progress); }),
              1)
        << err.str();
  }
  GStatBuf slowFile, redFile;
  ASSERT_EQ(g_stat(files[0].c_str(), &slowFile), 0);
  ASSERT_EQ(g_stat(files[1].c_str(), &redFile), 0);
  // Seconds and nanoseconds are joined into one number, since the nanoseconds start again from
  // zero with each second and cannot be compared alone. LL keeps the product in 64 bits.
  EXPECT_LT(redFile.st_mtim.tv_sec * 1000000000LL + redFile.st_mtim.tv_nsec,
            slowFile.st_mtim.tv_sec * 1000000000LL + slowFile.st_mtim.tv_nsec);
}

// A BMP of one colour, bottom-up rows of blue, green, red.
std::string FlatBmp(int width, int height, char r, char g, char b) {
  // BMP rows are padded to a multiple of four bytes: 80 pixels need 240 bytes and no padding,
  // while one pixel would need 3 and gets 4.
  const int stride = (width * 3 + 3) / 4 * 4;
  // The pixels start after 54 bytes of headers, 14 for the file and 40 for the picture. An 80x60
  // picture is 54 + 240 * 60 = 14454 bytes long.
  const int size = 54 + stride * height;
  // Appends the lowest byte first, as BMP wants it whatever the machine's own order: 54 in four
  // bytes is 54, 0, 0, 0.
  auto le = [](std::string& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
  };
  std::string bmp = "BM";
  le(bmp, static_cast<std::uint32_t>(size), 4);
  le(bmp, 0, 4);
  le(bmp, 54, 4);
  le(bmp, 40, 4);
  le(bmp, static_cast<std::uint32_t>(width), 4);
  le(bmp, static_cast<std::uint32_t>(height), 4);
  le(bmp, 1, 2);
  le(bmp, 24, 2);
  // The six remaining header fields may all be zero for an uncompressed picture; their 24 bytes
  // fill the picture header up to its 40.
  for (int i = 0; i < 6; ++i) le(bmp, 0, 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) bmp += {b, g, r};
    bmp.append(static_cast<std::size_t>(stride - width * 3), '\0');
  }
  return bmp;
}

// Pages the engine draws in layers of their own: each is captured in its
// colours whether the engine composites them on its GL path or not.
TEST_F(OneShotCaptureTest, LayeredPagesAreCapturedRightWithCompositingOnAndOff) {
  // Blue comes from WebGL alone: without a context the white background would show and the check
  // would fail. preserveDrawingBuffer keeps the drawing after it has been shown once, so a later
  // capture still finds it.
  server.ServeHtml("/webgl",
                   "<!DOCTYPE html><body style='margin:0;background:#fff'>"
                   "<canvas id=c width=800 height=600></canvas><script>"
                   "const gl = document.getElementById('c').getContext('webgl',"
                   " {preserveDrawingBuffer: true});"
                   "if (gl) { gl.clearColor(0, 0, 1, 1); gl.clear(gl.COLOR_BUFFER_BIT); }"
                   "</script></body>");
  // The tilt is far too small to see, but it makes the transform a three-dimensional one, so the
  // box still fills the view in plain red.
  server.ServeHtml("/transform",
                   "<!DOCTYPE html><body style='margin:0;background:#fff;perspective:800px'>"
                   "<div style='width:800px;height:600px;background:#ff0000;"
                   "transform:rotateX(0.001deg) translateZ(0);will-change:transform'></div>"
                   "</body>");
  // The animation moves the box from its place to the same place: it keeps running while the page
  // is captured, yet the picture stands still.
  server.ServeHtml("/animation",
                   "<!DOCTYPE html><style>@keyframes still{to{transform:translateX(0)}}"
                   "div{animation:still 1s infinite}</style><body style='margin:0;background:#fff'>"
                   "<div style='width:800px;height:600px;background:#00ff00'></div></body>");
  // 80x60 has the proportions of the 800x600 video element, so the poster fills it without bars.
  // Full red and green make yellow, which is {0, 255, 255} in the order blue, green, red.
  server.Serve("/poster.bmp", {200, "image/bmp", FlatBmp(80, 60, '\xff', '\xff', 0), {}, 0, false});
  // The test serves nothing at /missing.webm, so no frame of a film can take the poster's place.
  server.ServeHtml("/video",
                   "<!DOCTYPE html><body style='margin:0;background:#fff'><video "
                   "poster='/poster.bmp' width=800 height=600 src='/missing.webm'></video></body>");
  // As blue, green, red.
  const std::vector<std::pair<std::string, std::vector<int>>> pages = {{"/webgl", {255, 0, 0}},
                                                                       {"/transform", {0, 0, 255}},
                                                                       {"/animation", {0, 255, 0}},
                                                                       {"/video", {0, 255, 255}}};
  for (const char* config : {"", "AcceleratedCompositing=dword:1\n"}) {
    SCOPED_TRACE(config[0] ? "compositing on" : "compositing off");
    Configure(config);
    // The stream still holds the paths of the round before.
    out.str("");
    std::vector<std::string> addresses;
    for (const auto& [path, colour] : pages) addresses.push_back(server.Url(path));
    ASSERT_EQ(Run(addresses), ExitStatus::Success) << err.str();
    for (const auto& [path, colour] : pages) {
      const std::optional<Bitmap> thumb = ReadJpeg(shots.file(MD5Hex(server.Url(path)) + ".jpg"));
      ASSERT_TRUE(thumb) << path;
      const std::vector<int> middle = Middle(*thumb);
      EXPECT_TRUE(Near(middle, colour))
          << path << ": " << middle[0] << "," << middle[1] << "," << middle[2];
    }
  }
}

TEST_F(OneShotCaptureTest, FailedAddressesAreNamedWithTheirReasonAndTheOthersGoOn) {
  Configure("");
  const std::string closed = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/";
  // A port the engine keeps closed ends on the blank page without an error.
  const std::string refused = "http://127.0.0.1:1/";
  const std::string red = server.Url("/red");
  // The last address is two blanks. It is refused as no address at all, and the message repeats it
  // as given, so three blanks stand between the colons.
  EXPECT_EQ(Run({closed, red, refused, "  "}), ExitStatus::CaptureFailed);
  EXPECT_EQ(Lines(out.str()), std::vector<std::string>{shots.file(MD5Hex(red) + ".jpg")});
  // No progress was asked for, so the error output holds just the three failures, in the order of
  // the addresses, and nothing about the page that worked.
  EXPECT_EQ(Lines(err.str()),
            (std::vector<std::string>{
                "vistrel: " + closed + ": die Seite konnte nicht geladen werden",
                "vistrel: " + refused + ": der Browser hat die Adresse nicht geladen",
                "vistrel:   : keine Adresse",
            }));
  // A failed address must not leave a thumbnail of an error page or an empty file.
  EXPECT_FALSE(g_file_test(shots.file(MD5Hex(closed) + ".jpg").c_str(), G_FILE_TEST_EXISTS));
}

TEST_F(OneShotCaptureTest, PageThatNeverAnswersFailsAtTheTimeLimit) {
  Configure("");
  SilentPort silent;
  const std::string hanging = "http://127.0.0.1:" + std::to_string(silent.port()) + "/";
  const std::string blue = server.Url("/blue");
  // The limit is given in milliseconds and named in the message in seconds: 2000 becomes "2
  // Sekunden".
  EXPECT_EQ(Run({hanging, blue}, false, 2000), ExitStatus::CaptureFailed);
  EXPECT_EQ(Lines(err.str()),
            std::vector<std::string>{"vistrel: " + hanging +
                                     ": die Seite war nach 2 Sekunden nicht geladen"});
  // The stopped load leaves the browser ready for the next address.
  EXPECT_EQ(Lines(out.str()), std::vector<std::string>{shots.file(MD5Hex(blue) + ".jpg")});
}

TEST_F(OneShotCaptureTest, CurrentSettingsShapeTheFilesAndOutputWinsOverTheSaveDirectory) {
  // Numbered names give a thumbnail and its source image the same base name; the differing types,
  // png and bmp, keep 1.png and 1.bmp apart.
  Configure(
      "ThumbImageType=sz:png\nThumbWidth=dword:64\nThumbHeight=dword:48\nAutoName=sz:numbers\n"
      "SaveSourceImage=dword:1\nBrowserImageType=sz:bmp\n");
  TempDir elsewhere;
  // Neither folder exists yet, so finding files there also shows that the run creates the whole
  // path.
  output = elsewhere.path() + "/made/here";
  EXPECT_EQ(Run({server.Url("/red"), server.Url("/blue")}, true), ExitStatus::Success);
  // Only thumbnails are printed; the source images lie beside them.
  EXPECT_EQ(Lines(out.str()), (std::vector<std::string>{*output + "/1.png", *output + "/2.png"}));
  EXPECT_EQ(Lines(err.str()), (std::vector<std::string>{"[1/2] " + server.Url("/red"),
                                                        "[2/2] " + server.Url("/blue")}));
  const std::optional<Bitmap> thumb = ReadPng(*output + "/1.png");
  ASSERT_TRUE(thumb);
  EXPECT_EQ(thumb->width(), 64);
  EXPECT_EQ(thumb->height(), 48);
  // The source image keeps the browser's width of 800, whatever the size of the thumbnail.
  EXPECT_EQ(ReadBmp(*output + "/2.bmp").pixels.width(), 800);
  EXPECT_EQ(ReadFile(shots.file("1.png")), "") << "the SaveDirectory setting is left alone";
  // The setting itself is not changed; the counter goes on as always.
  const std::string ini = home.ini();
  EXPECT_NE(ini.find("SaveDirectory=sz:" + shots.path() + "\n"), std::string::npos) << ini;
  // The two pages took the numbers 1 and 2, and the stored counter is the next free one.
  EXPECT_NE(ini.find("AutoNumber=dword:3"), std::string::npos) << ini;
}

}  // namespace
}  // namespace vistrel

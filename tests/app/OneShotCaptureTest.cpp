// One-shot captures of pages served on loopback, in a browser no window shows.
#include <glib.h>
#include <gtest/gtest.h>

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
  return "<!DOCTYPE html><html><head><style>html,body{margin:0;height:100%;background:" + colour +
         "}</style></head><body></body></html>";
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class OneShotCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.ServeHtml("/red", ColourPage("#ff0000"));
    server.ServeHtml("/blue", ColourPage("#0000ff"));
  }
  void Configure(const std::string& config) {
    home.writeIni("[Config]\nSaveDirectory=sz:" + shots.path() + "\n" + config);
  }
  ExitStatus Run(const std::vector<std::string>& addresses, bool progress = false,
                 unsigned limitMs = OneShotCapture::kLoadLimitMs) {
    Settings settings;
    if (output) settings.OverrideSaveDirectory(*output);
    OneShotCapture capture(settings, texts, out, err, progress, limitMs);
    return capture.Run(addresses);
  }
  // The colour in the middle of a thumbnail, as blue, green, red.
  static std::vector<int> Middle(const Bitmap& bitmap) {
    const std::uint8_t* pixel = bitmap.row(bitmap.height() / 2) + 3 * (bitmap.width() / 2);
    return {pixel[0], pixel[1], pixel[2]};
  }
  static bool Near(const std::vector<int>& colour, const std::vector<int>& expected) {
    for (std::size_t i = 0; i < 3; ++i) {
      if (std::abs(colour[i] - expected[i]) > 8) return false;
    }
    return true;
  }

  ConfigHome home;
  const Localization texts;
  TempDir shots;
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
  EXPECT_EQ(Lines(out.str()), expected);
  EXPECT_EQ(err.str(), "");
  const std::vector<std::vector<int>> colours = {{0, 0, 255}, {255, 0, 0}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const std::optional<Bitmap> thumb = ReadJpeg(expected[i]);
    ASSERT_TRUE(thumb) << expected[i];
    EXPECT_EQ(thumb->width(), 320);
    EXPECT_EQ(thumb->height(), 240);
    EXPECT_TRUE(Near(Middle(*thumb), colours[i])) << expected[i];
  }
}

TEST_F(OneShotCaptureTest, FailedAddressesAreNamedWithTheirReasonAndTheOthersGoOn) {
  Configure("");
  const std::string closed = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/";
  // A port the engine keeps closed ends on the blank page without an error.
  const std::string refused = "http://127.0.0.1:1/";
  const std::string red = server.Url("/red");
  EXPECT_EQ(Run({closed, red, refused, "  "}), ExitStatus::CaptureFailed);
  EXPECT_EQ(Lines(out.str()), std::vector<std::string>{shots.file(MD5Hex(red) + ".jpg")});
  EXPECT_EQ(Lines(err.str()),
            (std::vector<std::string>{
                "vistrel: " + closed + ": die Seite konnte nicht geladen werden",
                "vistrel: " + refused + ": der Browser hat die Adresse nicht geladen",
                "vistrel:   : keine Adresse",
            }));
  EXPECT_FALSE(g_file_test(shots.file(MD5Hex(closed) + ".jpg").c_str(), G_FILE_TEST_EXISTS));
}

TEST_F(OneShotCaptureTest, PageThatNeverAnswersFailsAtTheTimeLimit) {
  Configure("");
  SilentPort silent;
  const std::string hanging = "http://127.0.0.1:" + std::to_string(silent.port()) + "/";
  const std::string blue = server.Url("/blue");
  EXPECT_EQ(Run({hanging, blue}, false, 2000), ExitStatus::CaptureFailed);
  EXPECT_EQ(Lines(err.str()),
            std::vector<std::string>{"vistrel: " + hanging +
                                     ": die Seite war nach 2 Sekunden nicht geladen"});
  // The stopped load leaves the browser ready for the next address.
  EXPECT_EQ(Lines(out.str()), std::vector<std::string>{shots.file(MD5Hex(blue) + ".jpg")});
}

TEST_F(OneShotCaptureTest, CurrentSettingsShapeTheFilesAndOutputWinsOverTheSaveDirectory) {
  Configure(
      "ThumbImageType=sz:png\nThumbWidth=dword:64\nThumbHeight=dword:48\nAutoName=sz:numbers\n"
      "SaveSourceImage=dword:1\nBrowserImageType=sz:bmp\n");
  TempDir elsewhere;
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
  EXPECT_EQ(ReadBmp(*output + "/2.bmp").pixels.width(), 800);
  EXPECT_EQ(ReadFile(shots.file("1.png")), "") << "the SaveDirectory setting is left alone";
  // The setting itself is not changed; the counter goes on as always.
  const std::string ini = home.ini();
  EXPECT_NE(ini.find("SaveDirectory=sz:" + shots.path() + "\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("AutoNumber=dword:3"), std::string::npos) << ini;
}

}  // namespace
}  // namespace vistrel

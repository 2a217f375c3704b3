// The program with damaged and hand-typed settings, driven through its HTTP
// service: the work goes on with the defaults, and each damaged value is
// logged once.
#include <glib.h>
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <memory>
#include <string>

#include "app/MainWindow.h"
#include "app/Program.h"
#include "base/NumberFormat.h"
#include "server/HttpService.h"
#include "support/HttpClient.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"

namespace vistrel {
namespace {

using ::vistrel::testing::ConfigHome;
using ::vistrel::testing::LoopbackServer;
using ::vistrel::testing::ParseReply;
using ::vistrel::testing::Ready;
using ::vistrel::testing::RecordingReporter;
using ::vistrel::testing::RunUntil;
using ::vistrel::testing::SendAsync;
using ::vistrel::testing::TempDir;

struct TjDestroy {
  void operator()(void* handle) const { tjDestroy(handle); }
};

// Width and height of a JPEG image, or 0 x 0 when it is none.
std::pair<int, int> JpegSize(const std::string& bytes) {
  std::unique_ptr<void, TjDestroy> tj(tjInitDecompress());
  int width = 0, height = 0, subsampling = 0, colourspace = 0;
  if (tjDecompressHeader3(tj.get(), reinterpret_cast<const unsigned char*>(bytes.data()),
                          bytes.size(), &width, &height, &subsampling, &colourspace) != 0) {
    return {0, 0};
  }
  return {width, height};
}

long Occurrences(const std::string& text, const std::string& part) {
  long count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(DamagedSettingsTest, RequestsAreAnsweredWithThumbnailsAndEachDamagedValueIsLoggedOnce) {
  ConfigHome home;
  TempDir out;
  LoopbackServer pages;
  pages.ServeHtml("/red", "<!DOCTYPE html><title>r</title><body style='background:#f00'>r");
  pages.ServeHtml("/green", "<!DOCTYPE html><title>g</title><body style='background:#0f0'>g");
  const int port = LoopbackServer().port();  // free right now
  home.writeIni("[Config]\nSaveDirectory=sz:" + out.path() +
                "\nHttpPort=dword:" + std::to_string(port) +
                "\nLoglevel=dword:99999999999\nFilterWidth=1.5\nThumbWidth=hex:01,02\n");
  auto reporter = std::make_shared<RecordingReporter>();
  Program program{ProgramOptions{reporter, 4}};
  program.window().show();
  ASSERT_TRUE(RunUntil([&] { return program.httpService().active(); }, 30000));

  for (const std::string path : {"/red", "/green"}) {
    auto pending = SendAsync(
        port, "GET /?url=" + pages.Url(path) + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    ASSERT_TRUE(RunUntil([&] { return Ready(pending); }, 60000)) << path;
    const auto answer = ParseReply(pending.get());
    ASSERT_EQ(answer.status, 200) << path;
    EXPECT_EQ(answer.Header("content-type"), "image/jpeg") << path;
    // The damaged width reads as its default; the height was never set.
    EXPECT_EQ(JpegSize(answer.body), std::make_pair(320, 240)) << path;
  }

  const std::string log = program.window().logView().get_buffer()->get_text();
  EXPECT_EQ(Occurrences(log,
                        "Settings: [Config] Loglevel=dword:99999999999 cannot be read; "
                        "the default 5 is used"),
            1)
      << log;
  EXPECT_EQ(Occurrences(log,
                        "Settings: [Config] ThumbWidth=hex:01,02 cannot be read; the "
                        "default 320 is used"),
            1)
      << log;
  EXPECT_EQ(Occurrences(log, "cannot be read"), 2) << log;
  // The width typed as text is the one the thumbnails were made with.
  EXPECT_EQ(Occurrences(log, "Resize Filter: Triangle => " + FormatGeneral(1.5)), 2) << log;
  EXPECT_TRUE(reporter->messages.empty()) << reporter->messages.front();
}

}  // namespace
}  // namespace vistrel

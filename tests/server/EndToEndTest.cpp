// The real program under the test's display, driven through its HTTP service.
#include <arpa/inet.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/HttpClient.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/TempDir.h"

namespace vistrel {
namespace {

using ::vistrel::testing::ConfigHome;
using ::vistrel::testing::LoopbackServer;
using ::vistrel::testing::ParseReply;
using ::vistrel::testing::Ready;
using ::vistrel::testing::RunUntil;
using ::vistrel::testing::SendAsync;
using ::vistrel::testing::TempDir;

bool Listening(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

struct Rgb {
  int r = 0, g = 0, b = 0;
};

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
  return out << "rgb(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// A JPEG file decoded by TurboJPEG, independently of the program's writer.
struct DecodedJpeg {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;

  Rgb At(int x, int y) const {
    const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
    return {rgb[at], rgb[at + 1], rgb[at + 2]};
  }
};

struct TjDestroy {
  void operator()(void* handle) const { tjDestroy(handle); }
};

std::optional<DecodedJpeg> DecodeJpeg(const std::string& bytes) {
  std::unique_ptr<void, TjDestroy> tj(tjInitDecompress());
  if (!tj) return std::nullopt;
  auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  DecodedJpeg out;
  int subsampling = 0, colourspace = 0;
  if (tjDecompressHeader3(tj.get(), data, bytes.size(), &out.width, &out.height, &subsampling,
                          &colourspace) != 0) {
    return std::nullopt;
  }
  out.rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
  if (tjDecompress2(tj.get(), data, bytes.size(), out.rgb.data(), out.width, 0, out.height,
                    TJPF_RGB, 0) != 0) {
    return std::nullopt;
  }
  return out;
}

std::string Md5(const std::string& text) {
  gchar* sum = g_compute_checksum_for_string(G_CHECKSUM_MD5, text.c_str(), -1);
  std::string out = sum;
  g_free(sum);
  return out;
}

// Samples well away from the text in the top left corner and from the edges;
// JPEG leaves a flat colour within a few steps of itself.
void ExpectBackground(const DecodedJpeg& image, Rgb expected, const std::string& what) {
  const int points[][2] = {{image.width / 2, image.height * 3 / 4},
                           {image.width * 3 / 4, image.height / 2},
                           {image.width / 4, image.height * 7 / 8}};
  for (const auto& p : points) {
    const Rgb got = image.At(p[0], p[1]);
    EXPECT_NEAR(got.r, expected.r, 12) << what << " at " << p[0] << "," << p[1] << ": " << got;
    EXPECT_NEAR(got.g, expected.g, 12) << what << " at " << p[0] << "," << p[1] << ": " << got;
    EXPECT_NEAR(got.b, expected.b, 12) << what << " at " << p[0] << "," << p[1] << ": " << got;
  }
}

// The program started with its own settings folder; ended (SIGTERM) and
// reaped with the object.
class RunningProgram {
 public:
  RunningProgram(int port, const std::string& saveDirectory) {
    home_.writeIni("[Config]\nHttpPort=dword:" + std::to_string(port) +
                   "\nSaveDirectory=sz:" + saveDirectory + "\n");
    pid_ = fork();
    if (pid_ == 0) {
      execl(VISTREL_BINARY, VISTREL_BINARY, static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~RunningProgram() { Stop(); }
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  bool started() const { return pid_ > 0; }
  // Ends the program; returns its wait status.
  int Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, &status_, 0);
      pid_ = -1;
    }
    return status_;
  }

 private:
  ConfigHome home_;
  pid_t pid_ = -1;
  int status_ = 0;
};

int FreePort() {
  LoopbackServer probe;  // a port that is free right now
  return probe.port();
}

// The service starts one second after the program's main loop.
bool WaitUntilListening(int port) {
  for (int i = 0; i < 100; ++i) {
    if (Listening(port)) return true;
    g_usleep(200 * 1000);
  }
  return false;
}

TEST(EndToEndTest, RefusesOtherSchemesThenServesAPageAsJpegSavedUnderItsFinalAddress) {
  TempDir out;
  LoopbackServer pages;
  pages.ServeHtml("/blue",
                  "<!DOCTYPE html><html><head><title>Hallo</title></head>"
                  "<body style='background:#0000ff;margin:0'>Hallo</body></html>");
  pages.ServeHtml("/secret", "<!DOCTYPE html><title>secret</title>");
  // The browser follows the redirect, so the file is named after /blue.
  LoopbackServer::Response redirect;
  redirect.status = 302;
  redirect.body = "moved";
  redirect.headers.emplace_back("Location", pages.Url("/blue"));
  pages.Serve("/start", redirect);

  const int port = FreePort();
  RunningProgram program(port, out.path());
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(WaitUntilListening(port));

  // Refused at once: a queued one would wait far longer than the client's
  // receive timeout for a thumbnail that never comes.
  const std::string refusedAddresses[] = {"file:///etc/passwd",
                                          "javascript:location='" + pages.Url("/secret") + "'",
                                          "data:text/html,<b>x</b>",
                                          "about:blank",
                                          "view-source:" + pages.Url("/secret"),
                                          "FILE:///etc/passwd"};
  for (const std::string& url : refusedAddresses) {
    auto refused = SendAsync(port, "GET /?url=" + url + " HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_TRUE(RunUntil([&] { return Ready(refused); }, 30000)) << url;
    const std::string raw = refused.get();
    const auto refusal = ParseReply(raw);
    EXPECT_EQ(refusal.status, 200) << url << ": " << raw.substr(0, 300);
    EXPECT_EQ(refusal.Header("content-type").rfind("text/html", 0), 0u) << url;
    EXPECT_TRUE(refusal.body.empty()) << url << ": " << refusal.body;
  }

  // The pages are served from this process's main loop, so it runs while
  // the program loads them.
  auto pending = SendAsync(port, "GET /?url=" + pages.Url("/start") +
                                     " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  ASSERT_TRUE(RunUntil([&] { return Ready(pending); }, 60000));
  const std::string raw = pending.get();
  const auto answer = ParseReply(raw);
  ASSERT_EQ(answer.status, 200) << raw.substr(0, 300);
  EXPECT_EQ(answer.Header("content-type"), "image/jpeg");
  EXPECT_EQ(answer.Header("connection"), "close");
  EXPECT_EQ(answer.Header("content-length"), std::to_string(answer.body.size()));
  EXPECT_TRUE(pages.WasRequested("/blue"));
  // The queue is taken in order, so a refused address that had been queued
  // anyway would have been loaded before this one.
  EXPECT_FALSE(pages.WasRequested("/secret"));

  const auto served = DecodeJpeg(answer.body);
  ASSERT_TRUE(served) << "the answer's body is no JPEG file";
  EXPECT_EQ(served->width, 320);
  EXPECT_EQ(served->height, 240);
  ExpectBackground(*served, {0, 0, 255}, "served thumbnail");

  // The capture writes its file as it makes the thumbnail the answer is made
  // of; a moment's grace covers a writer that finishes just after.
  const std::string file = out.file(Md5(pages.Url("/blue")) + ".jpg");
  RunUntil([&] { return g_file_test(file.c_str(), G_FILE_TEST_EXISTS); }, 5000);
  const auto saved = DecodeJpeg(::vistrel::testing::ReadFile(file));
  ASSERT_TRUE(saved) << "no JPEG file at " << file;
  EXPECT_EQ(saved->width, 320);
  EXPECT_EQ(saved->height, 240);
  ExpectBackground(*saved, {0, 0, 255}, "saved thumbnail");

  const int status = program.Stop();
  EXPECT_TRUE(WIFEXITED(status)) << "status " << status;
}

}  // namespace
}  // namespace vistrel

// The real program under the test's display, driven through its HTTP service.
#include <arpa/inet.h>
#include <glib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "server/HttpClient.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/TempDir.h"

namespace vistrel {
namespace {

using ::vistrel::testing::ConfigHome;
using ::vistrel::testing::LoopbackServer;
using ::vistrel::testing::RunUntil;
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

TEST(EndToEndTest, ThumbnailOfAPageIsServedAsJpegAndOtherSchemesAreRefused) {
  ConfigHome home;
  TempDir out;
  LoopbackServer pages;
  pages.ServeHtml("/hello", "<html><head><title>Hallo</title></head><body style='background:"
                            "#00f'>Hallo</body></html>");
  int port = 0;
  {
    LoopbackServer probe;  // a port that is free right now
    port = probe.port();
  }
  home.writeIni("[Config]\nHttpPort=dword:" + std::to_string(port) + "\nSaveDirectory=sz:" +
                out.path() + "\n");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    execl(VISTREL_BINARY, VISTREL_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  // The service starts one second after the main loop.
  bool listening = false;
  for (int i = 0; i < 100 && !listening; ++i) {
    g_usleep(200 * 1000);
    listening = Listening(port);
  }
  std::string reply;
  std::string refused;
  if (listening) {
    const std::string url = pages.Url("/hello");
    // The pages are served from this process's main loop, so it runs while
    // the program loads them.
    auto pending = ::vistrel::testing::SendAsync(
        port, "GET /?url=" + url + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    RunUntil([&] { return ::vistrel::testing::Ready(pending); }, 60000);
    reply = pending.get();
    refused = ::vistrel::testing::SendAsync(
                  port, "GET /?url=file:///etc/passwd HTTP/1.1\r\nHost: x\r\n\r\n")
                  .get();
  }
  kill(child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(listening);
  const auto answer = ::vistrel::testing::ParseReply(reply);
  EXPECT_EQ(answer.status, 200) << reply.substr(0, 300);
  EXPECT_EQ(answer.Header("content-type"), "image/jpeg");
  ASSERT_GE(answer.body.size(), 4u);
  EXPECT_EQ(static_cast<unsigned char>(answer.body[0]), 0xFF);
  EXPECT_EQ(static_cast<unsigned char>(answer.body[1]), 0xD8);
  const auto refusal = ::vistrel::testing::ParseReply(refused);
  EXPECT_EQ(refusal.Header("content-type").rfind("text/html", 0), 0u) << refused.substr(0, 300);
  EXPECT_EQ(refusal.body.find("passwd"), std::string::npos);
  EXPECT_TRUE(WIFEXITED(status));
}

}  // namespace
}  // namespace vistrel

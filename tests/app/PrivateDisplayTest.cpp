/*
 * Starts real private X displays and checks them from outside, through their socket, their server
 * process and the environment variables they set. Two displays alive at once must have different
 * names and accept clients, and their servers must be gone once the objects go out of scope.
 * MakeCurrent must replace what the process knew about its display. A display made without OpenGL
 * must still accept clients while mapping no driver.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "app/PrivateDisplay.h"
#include "support/SavedVariable.h"

namespace vistrel {
namespace {

// Whether an X client could reach the display through its local socket.
bool Accepts(const std::string& name) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The leading colon is dropped, so ":5" becomes the socket path /tmp/.X11-unix/X5. An empty name
  // would make substr throw.
  const std::string path = "/tmp/.X11-unix/X" + name.substr(1);
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

// Signal 0 delivers nothing and only tests for the process. A child that has ended but was not yet
// waited for still counts as running.
bool Running(GPid pid) { return kill(pid, 0) == 0 || errno != ESRCH; }

// Whether the server has an OpenGL driver mapped; Xvfb loads one at its
// start when it offers OpenGL and a driver is installed.
bool MapsGlDriver(GPid pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find("_dri.so") != std::string::npos) return true;
  }
  return false;
}

using testing::SavedVariable;

TEST(PrivateDisplayTest, CopiesStartedTogetherGetScreensOfTheirOwnThatEndWithThem) {
  GPid first = 0, second = 0;
  {
    PrivateDisplay one;
    PrivateDisplay two;
    // Copied out because the displays are destroyed before their servers are looked up again.
    first = one.pid();
    second = two.pid();
    ASSERT_NE(one.name(), two.name());
    for (const PrivateDisplay* display : {&one, &two}) {
      EXPECT_EQ(display->name().rfind(':', 0), 0u) << display->name();
      EXPECT_TRUE(Accepts(display->name())) << display->name();
    }
  }
  EXPECT_FALSE(Running(first));
  EXPECT_FALSE(Running(second));
}

TEST(PrivateDisplayTest, MakeCurrentPointsTheProcessAtTheScreen) {
  SavedVariable display("DISPLAY"), wayland("WAYLAND_DISPLAY"), bridge("NO_AT_BRIDGE");
  unsetenv("DISPLAY");
  setenv("WAYLAND_DISPLAY", "", 1);
  unsetenv("NO_AT_BRIDGE");
  EXPECT_FALSE(HasDisplay()) << "an empty name is no display";
  PrivateDisplay screen;
  screen.MakeCurrent();
  EXPECT_TRUE(HasDisplay());
  EXPECT_EQ(std::getenv("DISPLAY"), screen.name());
  EXPECT_EQ(std::getenv("WAYLAND_DISPLAY"), nullptr);
  EXPECT_STREQ(std::getenv("NO_AT_BRIDGE"), "1");
}

TEST(PrivateDisplayTest, AScreenWithoutOpenGlLoadsNoDriver) {
  {
    PrivateDisplay offering;
    // Without a driver in a display that offers OpenGL, the check below would pass and prove
    // nothing.
    if (!MapsGlDriver(offering.pid())) GTEST_SKIP() << "no OpenGL driver here to leave out";
  }
  PrivateDisplay plain(PrivateDisplay::OpenGl::Left);
  EXPECT_TRUE(Accepts(plain.name())) << plain.name();
  EXPECT_FALSE(MapsGlDriver(plain.pid()));
}

}  // namespace
}  // namespace vistrel

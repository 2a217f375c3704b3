#include "app/PrivateDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/XvfbStartError.h"
#include "intake/InstanceGuard.h"

namespace vistrel {

namespace {

// How long Xvfb may take to come up; a loaded machine needs a few seconds.
constexpr int kStartTimeoutMs = 30000;
// How long it may take to go after being asked to.
constexpr int kStopTimeoutMs = 5000;

void EndWithParent(gpointer) {
  // Runs in the child before Xvfb starts: should the program die without
  // ending its screen, the kernel ends it.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
}

// Waits up to timeoutMs for the process to end; whether it has.
bool Reaped(GPid pid, int timeoutMs) {
  const gint64 until = g_get_monotonic_time() + gint64(timeoutMs) * 1000;
  while (true) {
    const pid_t done = waitpid(pid, nullptr, WNOHANG);
    if (done == pid || done < 0) return true;
    if (g_get_monotonic_time() > until) return false;
    g_usleep(10000);
  }
}

// Reads what Xvfb writes to the display descriptor, up to its line break:
// the display number, written once it accepts connections. Empty when it
// ends or the time is up first.
std::string ReadDisplayNumber(int fd) {
  std::string text;
  const gint64 until = g_get_monotonic_time() + gint64(kStartTimeoutMs) * 1000;
  while (text.find('\n') == std::string::npos) {
    const gint64 left = (until - g_get_monotonic_time()) / 1000;
    if (left <= 0) return {};
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return {};
    char buffer[32];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return {};
    text.append(buffer, static_cast<std::size_t>(n));
  }
  text.resize(text.find('\n'));
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return {};
  return text;
}

}  // namespace

bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

PrivateDisplay::PrivateDisplay(OpenGl openGl) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw XvfbStartError(XvfbStartError::Reason::NoPipe);
  UniqueFd readEnd(fds[0]);
  UniqueFd writeEnd(fds[1]);
  // Xvfb picks the first free display number itself and writes it to
  // descriptor 3. No TCP. Its abstract socket stays: a number is free only
  // where binding that socket succeeds, and the abstract namespace is shared
  // even by copies with /tmp folders of their own.
  std::vector<const char*> argv = {"Xvfb",         "-displayfd", "3",   "-screen",  "0",
                                   "1280x1024x24", "-nolisten",  "tcp", "-nocursor"};
  if (openGl == OpenGl::Left) {
    argv.push_back("-extension");
    argv.push_back("GLX");
  }
  argv.push_back(nullptr);
  const gint sourceFds[] = {writeEnd.get()};
  const gint targetFds[] = {3};
  GError* error = nullptr;
  const gboolean spawned = g_spawn_async_with_pipes_and_fds(
      nullptr, argv.data(), nullptr,
      GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL |
                  G_SPAWN_STDERR_TO_DEV_NULL),
      &EndWithParent, nullptr, -1, -1, -1, sourceFds, targetFds, 1, &pid_, nullptr, nullptr,
      nullptr, &error);
  if (!spawned) {
    const std::string reason = error->message;
    g_error_free(error);
    throw XvfbStartError(XvfbStartError::Reason::NotStarted, reason);
  }
  // Only Xvfb holds the write end now, so its end shows as end of file.
  writeEnd.reset();
  const std::string number = ReadDisplayNumber(readEnd.get());
  if (number.empty()) {
    kill(pid_, SIGKILL);
    Reaped(pid_, kStopTimeoutMs);
    g_spawn_close_pid(pid_);
    pid_ = 0;
    throw XvfbStartError(XvfbStartError::Reason::NamedNoDisplay);
  }
  name_ = ":" + number;
}

PrivateDisplay::~PrivateDisplay() {
  if (pid_ == 0) return;
  kill(pid_, SIGTERM);
  if (!Reaped(pid_, kStopTimeoutMs)) {
    kill(pid_, SIGKILL);
    Reaped(pid_, kStopTimeoutMs);
  }
  g_spawn_close_pid(pid_);
}

void PrivateDisplay::MakeCurrent() const {
  setenv("DISPLAY", name_.c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  setenv("NO_AT_BRIDGE", "1", 0);
}

}  // namespace vistrel

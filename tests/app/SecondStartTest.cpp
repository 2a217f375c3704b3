// Two starts of the real executable under one X server.
#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "intake/InstanceGuard.h"
#include "support/LoopbackPorts.h"
#include "support/MainLoop.h"
#include "support/TempDir.h"
// Xlib's macros (None, Bool) would break the headers above, so it comes last.
#include "support/X11Windows.h"

namespace vistrel {
namespace {

using ::vistrel::testing::ConfigHome;
using ::vistrel::testing::RunUntil;
using ::vistrel::testing::TempDir;
using namespace ::vistrel::testing::x11;

// Points XDG_RUNTIME_DIR, where the instance sockets live, at a fresh folder.
class RuntimeDir {
 public:
  // Changes the environment of the test process itself. Started passes no environment of its own,
  // so its programs inherit this one: a RuntimeDir must exist before the first Started is built.
  RuntimeDir() {
    // Copied before setenv, which may invalidate the pointer from getenv. A variable that was not
    // set leaves old_ without a value, so the destructor can tell unset from empty.
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) old_ = old;
    setenv("XDG_RUNTIME_DIR", dir_.path().c_str(), 1);
  }
  ~RuntimeDir() {
    if (old_) {
      setenv("XDG_RUNTIME_DIR", old_->c_str(), 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
  }
  // Asks the program's own naming function for the file, on the resolved path, so a relative path
  // or a symbolic link gives the same name as its target. The executable must exist, since
  // realpath returns null for a missing one.
  std::string socketOf(const std::string& executable) const {
    char* real = realpath(executable.c_str(), nullptr);
    const std::string path = dir_.file(InstanceSocketName(real));
    std::free(real);
    return path;
  }

 private:
  TempDir dir_;
  std::optional<std::string> old_;
};

// A started copy of the program with its standard error collected.
class Started {
 public:
  explicit Started(const std::vector<std::string>& argv) {
    // Points into the strings of argv, which therefore have to outlive the spawn call but nothing
    // after it.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    GError* error = nullptr;
    // Without G_SPAWN_DO_NOT_REAP_CHILD GLib would collect the child itself, and the waitpid in
    // running() could not deliver the exit status. No search flag is given, so argv[0] has to be a
    // path.
    const bool ok =
        g_spawn_async_with_pipes(nullptr, args.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                 nullptr, &pid_, nullptr, nullptr, &stderr_, &error);
    if (!ok) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
      return;
    }
    // err() reads until nothing is left; on a blocking pipe that would hang for as long as the
    // program lives.
    fcntl(stderr_, F_SETFL, O_NONBLOCK);
  }
  // Asks running() first, so that a process already collected is not signalled: its number may
  // belong to another one by then. The waitpid after the kill keeps a zombie from staying behind.
  ~Started() {
    if (running()) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (stderr_ >= 0) close(stderr_);
  }
  pid_t pid() const { return pid_; }
  // Polls without blocking and also collects the child when it has ended. waitpid delivers a
  // status only once, so the end is remembered in exited_ and the raw status in status_.
  bool running() {
    if (exited_ || pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      exited_ = true;
      status_ = status;
    }
    return !exited_;
  }
  // The raw wait status, to be read with WIFEXITED and WEXITSTATUS. It stays -1 until a call of
  // running() has noticed the end.
  int status() const { return status_; }
  // Adds whatever the pipe holds now to the text of earlier calls and returns the whole. The loop
  // ends on 0 (pipe closed) as well as on -1 (nothing there yet), so callers poll for text they
  // expect.
  const std::string& err() {
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(stderr_, buffer, sizeof buffer)) > 0) err_.append(buffer, got);
    return err_;
  }
  // The wait ends through running(), so status() is valid afterwards. A program that ignores the
  // signal for ten seconds is left to the destructor's SIGKILL.
  void stop() {
    if (!running()) return;
    kill(pid_, SIGTERM);
    RunUntil([&] { return !running(); }, 10000);
  }

 private:
  GPid pid_ = 0;
  int stderr_ = -1;
  bool exited_ = false;
  int status_ = -1;
  std::string err_;
};

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(IntakeSecondStartTest, SecondStartHandsItsParametersToTheFirstAndEnds) {
  ConfigHome home;
  home.writeIni("[Config]\n" + ::vistrel::testing::FreeHttpPortLine());
  RuntimeDir runtime;
  Display* x = TestDisplay();

  Started first({VISTREL_BINARY});
  ASSERT_TRUE(RunUntil(
      [&] { return g_file_test(runtime.socketOf(VISTREL_BINARY).c_str(), G_FILE_TEST_EXISTS); },
      20000));
  ASSERT_TRUE(RunUntil([&] { return !ShownWindowsOf(x, first.pid()).empty(); }, 20000));

  // Split as a shell splits it: the quoted text is one parameter.
  gchar** argv = nullptr;
  const std::string line =
      std::string("'") + VISTREL_BINARY + "' http://www.example.com/a \"two words\"";
  ASSERT_TRUE(g_shell_parse_argv(line.c_str(), nullptr, &argv, nullptr));
  std::vector<std::string> args(argv, argv + g_strv_length(argv));
  g_strfreev(argv);
  Started second(args);

  // Its only window is the message box; closing it lets the start go on.
  std::vector<Window> shown;
  ASSERT_TRUE(RunUntil([&] { return !(shown = ShownWindowsOf(x, second.pid())).empty(); }, 20000))
      << second.err();
  for (Window w : shown) EXPECT_TRUE(IsDialog(x, w));
  Close(x, shown.front());
  ASSERT_TRUE(RunUntil([&] { return !second.running(); }, 20000));
  ASSERT_TRUE(WIFEXITED(second.status()));
  EXPECT_EQ(WEXITSTATUS(second.status()), 0);
  EXPECT_TRUE(Contains(second.err(), "Vistrel läuft bereits")) << second.err();

  EXPECT_TRUE(RunUntil(
      [&] { return Contains("\n" + first.err(), "\nhttp://www.example.com/a\ntwo words\n"); },
      10000))
      << first.err();
  EXPECT_TRUE(first.running());
  first.stop();
  EXPECT_TRUE(WIFEXITED(first.status()));
}

TEST(IntakeSecondStartTest, CopyFromAnotherPathRunsOnItsOwn) {
  ConfigHome home;
  home.writeIni("[Config]\n" + ::vistrel::testing::FreeHttpPortLine());
  RuntimeDir runtime;
  Display* x = TestDisplay();
  TempDir dir;
  const std::string other = dir.file("vistrel");
  // A hard link is a second path to the same program file.
  if (link(VISTREL_BINARY, other.c_str()) != 0) {
    ::vistrel::testing::WriteFile(other, ::vistrel::testing::ReadFile(VISTREL_BINARY));
    chmod(other.c_str(), 0755);
  }
  ASSERT_NE(runtime.socketOf(other), runtime.socketOf(VISTREL_BINARY));

  Started first({VISTREL_BINARY});
  ASSERT_TRUE(RunUntil(
      [&] { return g_file_test(runtime.socketOf(VISTREL_BINARY).c_str(), G_FILE_TEST_EXISTS); },
      20000));
  Started copy({other, "http://ignored.com"});
  EXPECT_TRUE(RunUntil(
      [&] { return g_file_test(runtime.socketOf(other).c_str(), G_FILE_TEST_EXISTS); }, 20000))
      << copy.err();
  // A second start shows only its message box; a copy on its own gets as
  // far as its main window.
  EXPECT_TRUE(RunUntil([&] { return ShowsMainWindow(x, copy.pid()); }, 30000)) << copy.err();
  EXPECT_TRUE(copy.running());
  EXPECT_FALSE(Contains(copy.err(), "läuft bereits"));
  copy.stop();
  first.stop();
  // A killed copy leaves its socket behind; the next start runs all the same.
  Started killed({VISTREL_BINARY});
  ASSERT_TRUE(RunUntil(
      [&] { return g_file_test(runtime.socketOf(VISTREL_BINARY).c_str(), G_FILE_TEST_EXISTS); },
      20000));
  kill(killed.pid(), SIGKILL);
  RunUntil([&] { return !killed.running(); });
  ASSERT_TRUE(g_file_test(runtime.socketOf(VISTREL_BINARY).c_str(), G_FILE_TEST_EXISTS));
  Started next({VISTREL_BINARY});
  EXPECT_TRUE(RunUntil([&] { return ShowsMainWindow(x, next.pid()); }, 30000)) << next.err();
  EXPECT_TRUE(next.running());
  EXPECT_FALSE(Contains(next.err(), "läuft bereits")) << next.err();
  next.stop();
}

}  // namespace
}  // namespace vistrel

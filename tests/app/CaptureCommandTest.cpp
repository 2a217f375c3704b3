// The real executable started as a script would, without a display.
#include <gio/gio.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "intake/InstanceGuard.h"
#include "snapshot/SnapshotNaming.h"
#include "support/LoopbackPorts.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/TempDir.h"

namespace vistrel {
namespace {

using namespace vistrel::testing;

constexpr unsigned kRunMs = 60000;

struct Finished {
  int status = -1;
  std::string out;
  std::string err;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class CaptureCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home.writeIni("[Config]\nSaveDirectory=sz:" + shots.path() + "\n");
    server.ServeHtml("/a", "<html><body style='background:#0f0'>A</body></html>");
    server.ServeHtml("/b", "<html><body style='background:#ff0'>B</body></html>");
  }

  // Runs the program with the arguments and no display, turning the main
  // loop meanwhile, so that the page server and the guard answer it.
  Finished Run(const std::vector<std::string>& arguments) {
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(
        GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE));
    g_subprocess_launcher_unsetenv(launcher, "DISPLAY");
    g_subprocess_launcher_unsetenv(launcher, "WAYLAND_DISPLAY");
    g_subprocess_launcher_setenv(launcher, "XDG_CONFIG_HOME", home.path().c_str(), TRUE);
    g_subprocess_launcher_setenv(launcher, "XDG_RUNTIME_DIR", runtime.path().c_str(), TRUE);
    // The system's language is the test's to choose.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) {
      g_subprocess_launcher_unsetenv(launcher, name);
    }
    g_subprocess_launcher_setenv(launcher, "LANG", systemLocale.c_str(), TRUE);
    std::vector<const char*> argv = {VISTREL_BINARY};
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    GError* error = nullptr;
    GSubprocess* process = g_subprocess_launcher_spawnv(launcher, argv.data(), &error);
    g_object_unref(launcher);
    Finished finished;
    if (!process) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
      return finished;
    }
    struct Collected {
      bool done = false;
      char* out = nullptr;
      char* err = nullptr;
    } collected;
    g_subprocess_communicate_utf8_async(
        process, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* c = static_cast<Collected*>(data);
          g_subprocess_communicate_utf8_finish(G_SUBPROCESS(source), result, &c->out, &c->err,
                                               nullptr);
          c->done = true;
        },
        &collected);
    EXPECT_TRUE(RunUntil([&] { return collected.done; }, kRunMs));
    if (!collected.done) g_subprocess_force_exit(process);
    RunUntil([&] { return collected.done; }, kRunMs);
    g_subprocess_wait(process, nullptr, nullptr);
    finished.status =
        g_subprocess_get_if_exited(process) ? g_subprocess_get_exit_status(process) : -1;
    finished.out = collected.out ? collected.out : "";
    finished.err = collected.err ? collected.err : "";
    g_free(collected.out);
    g_free(collected.err);
    g_object_unref(process);
    return finished;
  }

  std::string Shot(const std::string& url) const { return shots.file(MD5Hex(url) + ".jpg"); }

  // The socket a running copy of the executable listens on.
  std::string GuardSocket() const {
    char* real = realpath(VISTREL_BINARY, nullptr);
    const std::string path = runtime.file(InstanceSocketName(real));
    std::free(real);
    return path;
  }

  std::string systemLocale = "C.UTF-8";
  ConfigHome home;
  TempDir runtime;
  TempDir shots;
  LoopbackServer server;
};

TEST_F(CaptureCommandTest, HelpAndVersionAnswerWithoutADisplay) {
  const Finished version = Run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "Vistrel 1.0\n");
  const Finished help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Aufruf: vistrel", 0), 0u) << help.out;
  EXPECT_EQ(help.err, "");
  const Finished bad = Run({"--capture"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err,
            "vistrel: --capture braucht mindestens eine Adresse\nMehr mit: vistrel --help\n");
}

// Before any window or display: the stored Language setting, else the
// system's language, chooses the texts, as for the window.
TEST_F(CaptureCommandTest, HelpAndBadUsageSpeakTheInterfacesLanguage) {
  const struct {
    const char* systemLocale;
    const char* storedLanguage;  // nullptr: none stored
    const char* usageStart;
    const char* badUsage;
  } cases[] = {
      {"C.UTF-8", "en", "Usage: vistrel [--capture ADDRESS...",
       "vistrel: unknown option --captur\nTry: vistrel --help\n"},
      {"en_GB.UTF-8", nullptr, "Usage: vistrel [--capture ADDRESS...",
       "vistrel: unknown option --captur\nTry: vistrel --help\n"},
      {"en_GB.UTF-8", "de", "Aufruf: vistrel [--capture ADRESSE...",
       "vistrel: unbekannte Option --captur\nMehr mit: vistrel --help\n"},
  };
  for (const auto& c : cases) {
    const std::string shown = std::string(c.systemLocale) +
                              ", Language=" + (c.storedLanguage ? c.storedLanguage : "(none)");
    systemLocale = c.systemLocale;
    home.writeIni(std::string("[Config]\n") +
                  (c.storedLanguage ? std::string("Language=sz:") + c.storedLanguage + "\n" : ""));
    const Finished help = Run({"--help"});
    EXPECT_EQ(help.status, 0) << shown;
    EXPECT_EQ(help.out.rfind(c.usageStart, 0), 0u) << shown << ": " << help.out;
    EXPECT_EQ(help.err, "") << shown;
    const Finished bad = Run({"--captur", "a"});
    EXPECT_EQ(bad.status, 2) << shown;
    EXPECT_EQ(bad.err, c.badUsage) << shown;
  }
}

TEST_F(CaptureCommandTest, TwoPagesAreWrittenAndTheirPathsPrinted) {
  const std::string a = server.Url("/a"), b = server.Url("/b");
  const Finished run = Run({"--capture", a, b});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Lines(run.out), (std::vector<std::string>{Shot(a), Shot(b)}));
  EXPECT_EQ(run.err, "") << "standard error is no terminal here: no progress";
  for (const std::string& shot : {Shot(a), Shot(b)}) {
    EXPECT_TRUE(g_file_test(shot.c_str(), G_FILE_TEST_IS_REGULAR)) << shot;
  }
  // No window, so no window state.
  EXPECT_EQ(home.ini(), "[Config]\nSaveDirectory=sz:" + shots.path() + "\n");
}

TEST_F(CaptureCommandTest, InEnglishFailedAddressesAreNamedInEnglish) {
  home.writeIni("[Config]\nSaveDirectory=sz:" + shots.path() + "\nLanguage=sz:en\n");
  const std::string bad = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/";
  const Finished run = Run({"--capture", bad, "http://127.0.0.1:1/", " "});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Lines(run.err),
            (std::vector<std::string>{
                "vistrel: " + bad + ": the page could not be loaded",
                "vistrel: http://127.0.0.1:1/: the browser did not load the address",
                "vistrel:  : no address",
            }));
}

TEST_F(CaptureCommandTest, UnreachableAddressFailsAndTheGoodOneIsWritten) {
  const std::string good = server.Url("/a");
  const std::string bad = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/";
  TempDir elsewhere;
  const Finished run = Run({"--capture", bad, good, "--output", elsewhere.path()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Lines(run.out), std::vector<std::string>{elsewhere.file(MD5Hex(good) + ".jpg")});
  EXPECT_EQ(run.err, "vistrel: " + bad + ": die Seite konnte nicht geladen werden\n");
  EXPECT_TRUE(g_file_test(elsewhere.file(MD5Hex(good) + ".jpg").c_str(), G_FILE_TEST_IS_REGULAR));
}

TEST_F(CaptureCommandTest, CaptureLeavesARunningCopyAlone) {
  InstanceGuard running(GuardSocket());
  ASSERT_EQ(running.state(), InstanceGuard::State::first);
  std::vector<std::string> handedOver;
  running.Listen([&](const std::string& message) { handedOver.push_back(message); });
  const Finished run = Run({"--capture", server.Url("/a")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Lines(run.out), std::vector<std::string>{Shot(server.Url("/a"))});
  EXPECT_TRUE(handedOver.empty());
}

TEST_F(CaptureCommandTest, SecondWindowStartWithoutADisplayHandsOverAndEnds) {
  InstanceGuard running(GuardSocket());
  ASSERT_EQ(running.state(), InstanceGuard::State::first);
  std::vector<std::string> handedOver;
  running.Listen([&](const std::string& message) { handedOver.push_back(message); });
  // Without a display nobody could answer the message box, so none is shown.
  const Finished run = Run({"eins", "zwei drei"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "Vistrel always running ...\n");
  EXPECT_EQ(handedOver, std::vector<std::string>{"eins\r\nzwei drei\r\n"});
}

}  // namespace
}  // namespace vistrel

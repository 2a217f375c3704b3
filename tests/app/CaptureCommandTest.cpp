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

// Milliseconds for one wait in Run. A program that hangs is waited for, killed, then waited for
// again, so the worst case is about twice this.
constexpr unsigned kRunMs = 60000;

// A status of -1 means the program did not start or did not exit by itself. The tests expect 0, 1
// or 2, so either case fails them.
struct Finished {
  int status = -1;
  std::string out;
  std::string err;
};

// getline drops the newline, and a newline at the very end adds no empty line: "a\nb\n" gives two
// entries and "" gives none. An empty line in the middle still counts, so the size can be compared
// with the number of messages expected.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class CaptureCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Thumbnails go to a folder of this test's own, where Shot can predict their names. A test
    // that writes the ini again passes the whole [Config] section and repeats this line if it
    // still wants that folder.
    home.writeIni("[Config]\nSaveDirectory=sz:" + shots.path() + "\n");
    server.ServeHtml("/a", "<html><body style='background:#0f0'>A</body></html>");
    server.ServeHtml("/b", "<html><body style='background:#ff0'>B</body></html>");
  }

  // Runs the program with the arguments and no display, turning the main
  // loop meanwhile, so that the page server and the guard answer it.
  // input, when given, is what the program reads on its standard input.
  Finished Run(const std::vector<std::string>& arguments,
               const std::optional<std::string>& input = std::nullopt) {
    // The standard input pipe is asked for only when there is text to send: GIO accepts input for
    // a subprocess only if it was created with that pipe.
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(
        GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE |
                         (input ? G_SUBPROCESS_FLAGS_STDIN_PIPE : G_SUBPROCESS_FLAGS_NONE)));
    // The child inherits the environment of the test run, which may well have a display, so both
    // the X11 and the Wayland variable have to go.
    g_subprocess_launcher_unsetenv(launcher, "DISPLAY");
    g_subprocess_launcher_unsetenv(launcher, "WAYLAND_DISPLAY");
    // Configuration and runtime folder are the test's own, so neither the settings nor a running
    // copy of the person at the desktop can affect the result.
    g_subprocess_launcher_setenv(launcher, "XDG_CONFIG_HOME", home.path().c_str(), TRUE);
    g_subprocess_launcher_setenv(launcher, "XDG_RUNTIME_DIR", runtime.path().c_str(), TRUE);
    // The system's language is the test's to choose.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) {
      g_subprocess_launcher_unsetenv(launcher, name);
    }
    // LANG has the lowest rank among the locale variables. It decides the language only because
    // the three that override it were removed just before.
    g_subprocess_launcher_setenv(launcher, "LANG", systemLocale.c_str(), TRUE);
    // The array borrows the characters of the strings in arguments, which outlive the spawn, and
    // must end with a null pointer because spawnv is given no count.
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
    // The callback writes here through a plain pointer into this stack frame, so the callback has
    // to run before Run returns. That is why the loop is turned again after a forced exit.
    struct Collected {
      bool done = false;
      char* out = nullptr;
      char* err = nullptr;
    } collected;
    // Both output pipes are drained while the program runs, so it cannot block on a full one. The
    // blocking variant would stop the main loop, and the page server in this same process could
    // not answer.
    g_subprocess_communicate_utf8_async(
        process, input ? input->c_str() : nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* c = static_cast<Collected*>(data);
          g_subprocess_communicate_utf8_finish(G_SUBPROCESS(source), result, &c->out, &c->err,
                                               nullptr);
          c->done = true;
        },
        &collected);
    EXPECT_TRUE(RunUntil([&] { return collected.done; }, kRunMs));
    // A program killed here ends by a signal, not by an exit, and so is reported with status -1.
    // The wait that follows lets the callback collect what was printed until then.
    if (!collected.done) g_subprocess_force_exit(process);
    RunUntil([&] { return collected.done; }, kRunMs);
    // GIO allows the exit state to be queried only after a wait has returned, and the exit status
    // only if the process exited normally.
    g_subprocess_wait(process, nullptr, nullptr);
    finished.status =
        g_subprocess_get_if_exited(process) ? g_subprocess_get_exit_status(process) : -1;
    // Either pointer is still null if reading failed or never finished, and a std::string must not
    // be built from null.
    finished.out = collected.out ? collected.out : "";
    finished.err = collected.err ? collected.err : "";
    g_free(collected.out);
    g_free(collected.err);
    g_object_unref(process);
    return finished;
  }

  // The name is the MD5 of the address exactly as it was passed to the program, so callers must
  // give the same spelling here as on the command line.
  std::string Shot(const std::string& url) const { return shots.file(MD5Hex(url) + ".jpg"); }

  // The socket a running copy of the executable listens on.
  std::string GuardSocket() const {
    // The socket name depends on the executable's resolved path, and its folder is the one Run
    // passes as XDG_RUNTIME_DIR. Only with both equal do a guard in the test process and the
    // started program meet at one socket. The buffer from realpath is the caller's to free.
    char* real = realpath(VISTREL_BINARY, nullptr);
    const std::string path = runtime.file(InstanceSocketName(real));
    std::free(real);
    return path;
  }

  // Read by Run at each start, so a test may change it between runs. With this default and no
  // stored Language the program answers in German, which the texts expected below rely on.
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
  // rfind with position 0 can match only at the start, which makes it a test for a prefix. The
  // same idiom is used for the longer messages further down.
  EXPECT_EQ(help.out.rfind("Aufruf: vistrel", 0), 0u) << help.out;
  EXPECT_EQ(help.err, "");
  // Bad usage gives status 2, while a capture that fails gives 1. The message goes to standard
  // error alone, so a script reading standard output gets nothing to misread.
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
  // The first case stores en under a locale that would give German, the last stores de under an
  // English one. Together they show that the stored setting wins in both directions, while the
  // middle case leaves the choice to the locale.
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
  // The paths come in the order of the arguments, one to a line and with nothing else between
  // them.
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
  // Three failures of different kinds: a connection refused by the system, a port that browsers
  // block by themselves, and an address that is only a blank. Each has its own wording.
  const Finished run = Run({"--capture", bad, "http://127.0.0.1:1/", " "});
  EXPECT_EQ(run.status, 1);
  const std::vector<std::string> lines = Lines(run.err);
  ASSERT_EQ(lines.size(), 3u) << run.err;
  // The engine's own reason follows, which tells a refused connection apart.
  EXPECT_EQ(lines[0].rfind("vistrel: " + bad + ": the page could not be loaded: ", 0), 0u)
      << lines[0];
  // The prefix alone would also match a message whose reason is empty, so the line has to be
  // longer than the prefix.
  EXPECT_GT(lines[0].size(), ("vistrel: " + bad + ": the page could not be loaded: ").size());
  EXPECT_EQ(lines[1], "vistrel: http://127.0.0.1:1/: the browser did not load the address");
  // The two blanks are the separator after "vistrel:" and the address itself, which is a single
  // blank and is repeated as given.
  EXPECT_EQ(lines[2], "vistrel:  : no address");
}

TEST_F(CaptureCommandTest, UnreachableAddressFailsAndTheGoodOneIsWritten) {
  const std::string good = server.Url("/a");
  const std::string bad = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/";
  TempDir elsewhere;
  // One failure makes the status 1 but does not stop the addresses after it. --output replaces the
  // configured folder, hence elsewhere instead of Shot.
  const Finished run = Run({"--capture", bad, good, "--output", elsewhere.path()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Lines(run.out), std::vector<std::string>{elsewhere.file(MD5Hex(good) + ".jpg")});
  EXPECT_EQ(run.err.rfind("vistrel: " + bad + ": die Seite konnte nicht geladen werden: ", 0), 0u)
      << run.err;
  EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
  EXPECT_TRUE(g_file_test(elsewhere.file(MD5Hex(good) + ".jpg").c_str(), G_FILE_TEST_IS_REGULAR));
}

TEST_F(CaptureCommandTest, CaptureLeavesARunningCopyAlone) {
  InstanceGuard running(GuardSocket());
  // If the guard were not the first on this socket, an empty handedOver at the end would prove
  // nothing.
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
  // Handing over counts as success. Each argument is closed by its own "\r\n", so "zwei drei" with
  // its blank remains one argument for the receiver.
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "Vistrel always running ...\n");
  EXPECT_EQ(handedOver, std::vector<std::string>{"eins\r\nzwei drei\r\n"});
}

// Reads the JSON lines --json prints the simple way a script would: each
// field's text after its name; enough for the fields the program writes.
std::string Field(const std::string& line, const std::string& name) {
  // The opening quote belongs to the key: without it a search for address would also hit
  // final_address. The colon must follow directly, with no blank between.
  const std::string key = "\"" + name + "\":";
  const std::size_t at = line.find(key);
  if (at == std::string::npos) return {};
  std::size_t from = at + key.size();
  // Quoted text ends at the next quote, so a value with an escaped quote would be cut short there.
  // Numbers and null are returned as written: from {"width":320,"ms":12} width gives 320, up to
  // the comma, and ms gives 12, up to the brace.
  if (line[from] == '"') {
    const std::size_t end = line.find('"', from + 1);
    return line.substr(from + 1, end - from - 1);
  }
  const std::size_t end = line.find_first_of(",}", from);
  return line.substr(from, end - from);
}

TEST_F(CaptureCommandTest, AddressesFromStandardInputGiveOneJsonLineEachInTheirOrder) {
  TempDir out;
  const std::string a = server.Url("/a");
  const std::string b = server.Url("/b");
  // Of the four input lines the comment and the empty one are skipped, so two results are expected
  // and a comment is not reported as a failed address.
  const Finished run = Run({"--capture", "--input", "-", "--json", "--output", out.path()},
                           a + "\n# not an address\n\n" + b + "\n");
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 2u) << run.out;
  const std::string addresses[] = {a, b};
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(Field(lines[i], "address"), addresses[i]) << lines[i];
    EXPECT_EQ(Field(lines[i], "final_address"), addresses[i]) << lines[i];
    EXPECT_EQ(Field(lines[i], "page_status"), "200") << lines[i];
    EXPECT_EQ(Field(lines[i], "width"), "320") << lines[i];
    EXPECT_EQ(Field(lines[i], "height"), "240") << lines[i];
    EXPECT_FALSE(Field(lines[i], "ms").empty()) << lines[i];
    EXPECT_EQ(lines[i].find("\"error\""), std::string::npos) << lines[i];
    const std::string file = Field(lines[i], "file");
    EXPECT_EQ(file, out.file(MD5Hex(addresses[i]) + ".jpg"));
    EXPECT_TRUE(g_file_test(file.c_str(), G_FILE_TEST_IS_REGULAR)) << file;
  }
}

// Several views at once: a slow page first, an address refused by its
// scheme and a quick page after it still give their lines in the order of
// the addresses, each with its own outcome, and the flags reach every view.
TEST_F(CaptureCommandTest, SideBySideTheJsonLinesKeepTheOrderOfTheAddresses) {
  TempDir out;
  LoopbackServer::Response slow;
  slow.body = "<html><body style='background:#0000ff'>slow</body></html>";
  // With three jobs the quick page can finish long before this one, so lines printed as captures
  // complete would come out in the wrong order.
  slow.delayMs = 1500;
  server.Serve("/slow", slow);
  const std::string first = server.Url("/slow");
  const std::string last = server.Url("/a");
  const Finished run =
      Run({"--capture", "--jobs", "3", "--json", "--thumb-width", "160", "--format", "png", first,
           "javascript:1", last, "--output", out.path()});
  EXPECT_EQ(run.status, 1) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.out;
  EXPECT_EQ(Field(lines[0], "address"), first) << lines[0];
  EXPECT_EQ(Field(lines[1], "address"), "javascript:1") << lines[1];
  EXPECT_EQ(Field(lines[2], "address"), last) << lines[2];
  EXPECT_FALSE(Field(lines[1], "error").empty()) << lines[1];
  // Only the first and last address have a picture to check; the middle one was refused.
  for (const std::size_t i : {0u, 2u}) {
    EXPECT_EQ(lines[i].find("\"error\""), std::string::npos) << lines[i];
    EXPECT_EQ(Field(lines[i], "width"), "160") << lines[i];
    EXPECT_EQ(Field(lines[i], "height"), "240") << "the height stays the setting's";
    const std::string file = Field(lines[i], "file");
    EXPECT_EQ(file, out.file(MD5Hex(Field(lines[i], "address")) + ".png")) << lines[i];
    EXPECT_TRUE(g_file_test(file.c_str(), G_FILE_TEST_IS_REGULAR)) << file;
  }
}

TEST_F(CaptureCommandTest, TheFlagsChooseSizeAndFormatAndLeaveTheSettingsAlone) {
  TempDir out;
  const std::string a = server.Url("/a");
  const std::string before = home.ini();
  // One flag takes its value as the next argument and the other after an equals sign, so both
  // spellings are exercised.
  const Finished run =
      Run({"--capture", a, "--thumb-width", "200", "--format=png", "--output", out.path()});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string file = out.file(MD5Hex(a) + ".png");
  EXPECT_EQ(Lines(run.out), std::vector<std::string>{file});
  gchar* bytes = nullptr;
  gsize length = 0;
  ASSERT_TRUE(g_file_get_contents(file.c_str(), &bytes, &length, nullptr)) << file;
  const std::string png(bytes, length);
  g_free(bytes);
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  // Reads a big-endian 32-bit number, as PNG stores width at byte 16 and height at byte 20, hence
  // the check for more than 24 bytes. The bytes 0, 0, 0, 200 give 200. Without the casts a byte
  // above 127 could turn negative and spoil the result.
  const auto be = [&](std::size_t at) {
    return (static_cast<unsigned char>(png[at]) << 24) |
           (static_cast<unsigned char>(png[at + 1]) << 16) |
           (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
  };
  EXPECT_EQ(be(16), 200u);
  EXPECT_EQ(be(20), 240u) << "the height stays the setting's";
  EXPECT_EQ(home.ini(), before);
}

TEST_F(CaptureCommandTest, APageErrorFailsWhenAskedAndAScriptAddressAtOnce) {
  LoopbackServer::Response missing;
  missing.status = 404;
  missing.body = "<html><body>not here</body></html>";
  server.Serve("/missing", missing);
  const std::string gone = server.Url("/missing");

  // An error page is still a page: it is captured with status 0, and only page_status tells of the
  // 404. The strict run below differs by a single flag.
  const Finished plain = Run({"--capture", gone, "--json"});
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(Field(plain.out, "page_status"), "404") << plain.out;

  const Finished strict = Run({"--capture", gone, "--fail-on-page-error", "--json"});
  EXPECT_EQ(strict.status, 1);
  EXPECT_EQ(Field(strict.out, "page_status"), "404") << strict.out;
  // Only the number is looked for, because no language is stored yet and the wording around it
  // depends on that.
  EXPECT_NE(Field(strict.out, "error").find("404"), std::string::npos) << strict.out;

  // Refused by its scheme before any load, not after the load's wait.
  home.writeIni("[Config]\nSaveDirectory=sz:" + shots.path() + "\nLanguage=sz:en\n");
  const Finished script = Run({"--capture", "javascript:1", "--json"});
  EXPECT_EQ(script.status, 1);
  EXPECT_EQ(script.err,
            "vistrel: javascript:1: an address of scheme javascript cannot be loaded\n");
  EXPECT_EQ(Field(script.out, "error"), "an address of scheme javascript cannot be loaded")
      << script.out;
  // The field is present with a JSON null; a missing field would give an empty string here.
  EXPECT_EQ(Field(script.out, "file"), "null") << script.out;
}

TEST_F(CaptureCommandTest, ABadFlagValueIsBadUsageNamingTheFlag) {
  const struct {
    std::vector<std::string> arguments;
    std::string named;
  } cases[] = {
      {{"--capture", "x", "--width", "abc"}, "--width"},
      {{"--capture", "x", "--format=tiff"}, "--format"},
      {{"--capture", "x", "--quality"}, "--quality"},
      {{"--width", "640", "x"}, "--width"},
  };
  // The cases are a value that is no number, an unknown format, a value left out, and a capture
  // flag used without --capture. Each must stop the program before any output.
  for (const auto& c : cases) {
    const Finished run = Run(c.arguments);
    EXPECT_EQ(run.status, 2) << c.named;
    EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
  }
}

}  // namespace
}  // namespace vistrel

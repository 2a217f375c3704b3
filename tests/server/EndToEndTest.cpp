// The real program under the test's display, driven through its HTTP service.
#include <arpa/inet.h>
#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/HttpClient.h"
#include "support/ImageFiles.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/TempDir.h"
// Xlib's macros would break the headers above, so it comes last.
#include "support/X11Windows.h"

namespace vistrel {
namespace {

using ::vistrel::testing::ConfigHome;
using ::vistrel::testing::LoopbackServer;
using ::vistrel::testing::ParseReply;
using ::vistrel::testing::Ready;
using ::vistrel::testing::RunUntil;
using ::vistrel::testing::SendAsync;
using ::vistrel::testing::TempDir;
namespace x11 = ::vistrel::testing::x11;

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

// How a test starts the program.
struct Launch {
  // Further lines for the settings' [Config] section.
  std::string config;
  // Keeps what the program writes to standard error (its log), for errors().
  bool keepErrors = false;
  // Makes every file write fail, the way a read-only settings folder does;
  // a permission would not stop a test that runs as root.
  bool filesUnwritable = false;
  // Makes the program obey file permissions even when the test runs as
  // root, as every other user's program does.
  bool honourPermissions = false;
};

// Reads a pipe into a text until the writing end closes.
class PipeReader {
 public:
  explicit PipeReader(int fd) : fd_(fd), thread_([this] { Read(); }) {}
  ~PipeReader() {
    thread_.join();
    close(fd_);
  }
  std::string text() {
    std::lock_guard lock(mutex_);
    return text_;
  }

 private:
  void Read() {
    char buffer[4096];
    for (;;) {
      const ssize_t got = read(fd_, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return;
      std::lock_guard lock(mutex_);
      text_.append(buffer, static_cast<std::size_t>(got));
    }
  }
  int fd_;
  std::mutex mutex_;
  std::string text_;
  std::thread thread_;
};

// The program started with its own settings folder; ended (SIGTERM) and
// reaped with the object.
class StartedProgram {
 public:
  StartedProgram(int port, const std::string& saveDirectory, const Launch& launch = {}) {
    home_.writeIni("[Config]\nHttpPort=dword:" + std::to_string(port) +
                   "\nSaveDirectory=sz:" + saveDirectory + "\n" + launch.config);
    int errorPipe[2] = {-1, -1};
    if (launch.keepErrors && pipe2(errorPipe, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      if (launch.keepErrors) dup2(errorPipe[1], STDERR_FILENO);
      if (launch.honourPermissions) {
        // Taken from the bounding set, these are gone from the program.
        for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
          prctl(PR_CAPBSET_DROP, capability, 0, 0, 0);
        }
      }
      if (launch.filesUnwritable) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit none{0, 0};
        setrlimit(RLIMIT_FSIZE, &none);
      }
      execl(VISTREL_BINARY, VISTREL_BINARY, static_cast<char*>(nullptr));
      _exit(127);
    }
    if (launch.keepErrors) {
      close(errorPipe[1]);
      errors_ = std::make_unique<PipeReader>(errorPipe[0]);
    }
  }
  ~StartedProgram() { Stop(); }

  // What the program wrote to standard error so far.
  std::string errors() { return errors_ ? errors_->text() : ""; }
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // Still running: neither ended nor crashed.
  bool alive() {
    if (pid_ <= 0) return false;
    const pid_t ended = waitpid(pid_, &status_, WNOHANG);
    if (ended == pid_) pid_ = -1;
    return ended == 0;
  }
  // Ends the program; returns its wait status.
  int Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, &status_, 0);
      pid_ = -1;
    }
    return status_;
  }
  // Waits for the program to end by itself; false when it is still running.
  bool WaitForEnd(unsigned timeoutMs) {
    const gint64 until = g_get_monotonic_time() + gint64(timeoutMs) * 1000;
    while (pid_ > 0 && g_get_monotonic_time() < until) {
      if (waitpid(pid_, &status_, WNOHANG) == pid_) pid_ = -1;
      g_usleep(10 * 1000);
    }
    return pid_ <= 0;
  }
  int status() const { return status_; }

 private:
  ConfigHome home_;
  pid_t pid_ = -1;
  int status_ = 0;
  std::unique_ptr<PipeReader> errors_;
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
  StartedProgram program(port, out.path());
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
    EXPECT_EQ(refusal.status, 400) << url << ": " << raw.substr(0, 300);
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

std::string Request(const std::string& url) {
  return "GET /?url=" + url + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
}

// Sends a request and waits for its whole answer.
::vistrel::testing::HttpReply Ask(int port, const std::string& url) {
  auto pending = SendAsync(port, Request(url));
  EXPECT_TRUE(RunUntil([&] { return Ready(pending); }, 60000)) << url;
  return ParseReply(Ready(pending) ? pending.get() : "");
}

void ExpectBluePage(const ::vistrel::testing::HttpReply& reply, const std::string& what) {
  ASSERT_EQ(reply.status, 200) << what;
  ASSERT_EQ(reply.Header("content-type"), "image/jpeg") << what;
  const auto image = DecodeJpeg(reply.body);
  ASSERT_TRUE(image) << what;
  ExpectBackground(*image, {0, 0, 255}, what);
}

const char kBluePage[] =
    "<!DOCTYPE html><title>blue</title><body style='background:#0000ff;margin:0'>blue</body>";

// A damaged log level once made every log call throw, and a refused
// request crashed the program from inside the HTTP library.
TEST(EndToEndTest, ADamagedLogLevelNeitherCrashesNorStopsTheService) {
  TempDir out;
  LoopbackServer pages;
  pages.ServeHtml("/blue", kBluePage);
  const int port = FreePort();
  StartedProgram program(port, out.path(), Launch{"Loglevel=dword:abc\n"});
  ASSERT_TRUE(WaitUntilListening(port));

  const auto refused = Ask(port, "javascript:1");
  EXPECT_EQ(refused.status, 400);
  EXPECT_TRUE(refused.body.empty());
  ExpectBluePage(Ask(port, pages.Url("/blue")), "after a refusal");
  const auto refusedAgain = Ask(port, "file:///etc/passwd");
  EXPECT_TRUE(refusedAgain.body.empty());
  ExpectBluePage(Ask(port, pages.Url("/blue") + "?again"), "after another refusal");
  EXPECT_TRUE(program.alive());
}

// Closing must end even when nothing can be written and a message box is
// open: the box goes, the state that cannot be written is logged.
TEST(EndToEndTest, StopRequestEndsTheProgramWithABoxOpenAndUnwritableSettings) {
  TempDir out;
  LoopbackServer taken;  // holds the service's port, so its start shows a box
  Launch launch;
  launch.keepErrors = true;
  launch.filesUnwritable = true;
  StartedProgram program(taken.port(), out.path(), launch);
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(RunUntil(
      [&] { return program.errors().find(std::to_string(taken.port())) != std::string::npos; },
      30000))
      << "the bind error never came: " << program.errors();
  ASSERT_TRUE(RunUntil([&] { return x11::ShowsDialog(x11::TestDisplay(), program.pid()); }, 30000))
      << "the box never showed";

  kill(program.pid(), SIGTERM);
  ASSERT_TRUE(program.WaitForEnd(3000)) << "still running 3 s after SIGTERM";
  EXPECT_TRUE(WIFEXITED(program.status())) << "status " << program.status();
  EXPECT_EQ(WEXITSTATUS(program.status()), 0);
  EXPECT_NE(program.errors().find("Fensterzustand nicht gespeichert"), std::string::npos)
      << program.errors();
}

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  GDir* dir = g_dir_open(folder.c_str(), 0, nullptr);
  if (!dir) return names;
  while (const char* name = g_dir_read_name(dir)) names.emplace_back(name);
  g_dir_close(dir);
  return names;
}

// A port that refuses connections: bound, never listening.
class RefusingPort {
 public:
  RefusingPort() : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~RefusingPort() { close(fd_); }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 protected:
  int fd_;
  int port_ = 0;
};

// A server that takes connections and never answers: its pages never finish.
class SilentServer : public RefusingPort {
 public:
  SilentServer() { listen(fd_, 16); }
};

void ExpectFailure(const ::vistrel::testing::HttpReply& reply, int status,
                   const std::string& what) {
  EXPECT_EQ(reply.status, status) << what << ": " << reply.statusLine;
  EXPECT_EQ(reply.Header("content-type"), "text/html") << what;
  EXPECT_EQ(reply.Header("connection"), "close") << what;
  EXPECT_TRUE(reply.body.empty()) << what << ": " << reply.body;
}

bool HasLineStartingWith(const std::string& text, const std::string& start) {
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t end = text.find('\n', from);
    if (text.compare(from, start.size(), start) == 0) return true;
    if (end == std::string::npos) break;
    from = end + 1;
  }
  return false;
}

// Busy children on every processor while they live, so a test sees the
// program on a loaded machine.
class MachineLoad {
 public:
  MachineLoad() {
    const long count = std::max(2L, sysconf(_SC_NPROCESSORS_ONLN));
    for (long i = 0; i < count; ++i) {
      const pid_t child = fork();
      if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        volatile unsigned long n = 0;
        for (;;) n = n + 1;
      }
      if (child > 0) children_.push_back(child);
    }
  }
  ~MachineLoad() {
    for (const pid_t child : children_) kill(child, SIGKILL);
    for (const pid_t child : children_) waitpid(child, nullptr, 0);
  }
  MachineLoad(const MachineLoad&) = delete;
  MachineLoad& operator=(const MachineLoad&) = delete;

 private:
  std::vector<pid_t> children_;
};

std::size_t CountOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos;
       at = text.find(part, at + part.size())) {
    ++count;
  }
  return count;
}

// A page that allocates without end while one of its images never comes
// is ended at the memory limit, well before its load timeout, and the end
// is its own: the request queued behind it gets its page. Five times on a
// loaded machine.
TEST(EndToEndTest, APageAboveTheMemoryLimitIsEndedAndTheNextRequestIsServed) {
  TempDir out;
  LoopbackServer pages;
  SilentServer silent;
  pages.ServeHtml("/hungry", "<!DOCTYPE html><title>hungry</title><img src='" +
                                 silent.Url("/forever") +
                                 "'><script>const kept = [];"
                                 "function grow() { for (let i = 0; i < 4; ++i) {"
                                 "  const block = new Uint8Array(16 << 20); block.fill(i + 1);"
                                 "  kept.push(block);"
                                 "} setTimeout(grow, 0); } setTimeout(grow, 500);</script>");
  pages.ServeHtml("/blue", kBluePage);
  const int port = FreePort();
  Launch launch;
  // A load timeout far beyond the time the page takes to reach the limit:
  // an end that came only with it would show as that timeout.
  launch.config =
      "PageMemoryLimit=dword:300\nLoadTimeout=dword:120\nHttpWaitRounds=dword:1500\n"
      "QueueInterval=dword:50\nReadyInterval=dword:50\nRequestPause=dword:50\n";
  launch.keepErrors = true;
  StartedProgram program(port, out.path(), launch);
  ASSERT_TRUE(WaitUntilListening(port));
  MachineLoad load;

  for (int round = 1; round <= 5; ++round) {
    const std::string hungry = pages.Url("/hungry") + "?round=" + std::to_string(round);
    const std::string blue = pages.Url("/blue") + "?round=" + std::to_string(round);
    auto hungryReply = SendAsync(port, Request(hungry));
    // Queued behind the hungry page while it grows.
    ASSERT_TRUE(RunUntil(
        [&] { return program.errors().find("Navigate: " + hungry) != std::string::npos; }, 60000));
    auto blueReply = SendAsync(port, Request(blue));
    ASSERT_TRUE(RunUntil([&] { return Ready(hungryReply); }, 150000)) << "round " << round;
    ExpectFailure(ParseReply(hungryReply.get()), 502, "round " + std::to_string(round));
    ASSERT_TRUE(RunUntil([&] { return Ready(blueReply); }, 60000)) << "round " << round;
    ExpectBluePage(ParseReply(blueReply.get()), "round " + std::to_string(round));
    const std::string errors = program.errors();
    EXPECT_EQ(CountOf(errors, "Seite nicht geladen: " + hungry +
                                  " (the page's process ended (memory limit))"),
              1u)
        << "round " << round << ": " << errors;
    EXPECT_EQ(CountOf(errors, "Seite nicht geladen: " + blue), 0u) << "round " << round;
  }
  EXPECT_EQ(CountOf(program.errors(), "load timeout"), 0u);
  EXPECT_TRUE(program.alive());
}

// The hungry page outlives its load timeout and reaches the limit only
// while the next request's page is on its way (its server is slow), still
// in the hungry page's process: the end is the hungry page's, and the next
// request is asked for again and gets its page. The hungry page grows once
// it is told it is being left.
TEST(EndToEndTest, AProcessEndedWhileTheNextPageIsOnItsWayIsNotChargedToIt) {
  TempDir out;
  LoopbackServer pages;
  SilentServer silent;
  pages.ServeHtml("/hungry",
                  "<!DOCTYPE html><title>hungry</title><img src='" + silent.Url("/forever") +
                      "'><script>const kept = [];"
                      "function grow() { for (let i = 0; i < 4; ++i) {"
                      "  const block = new Uint8Array(16 << 20); block.fill(i + 1);"
                      "  kept.push(block);"
                      "} setTimeout(grow, 0); }"
                      "addEventListener('beforeunload', () => setTimeout(grow, 0));</script>");
  LoopbackServer::Response slowBlue;
  slowBlue.body = kBluePage;
  slowBlue.delayMs = 6000;
  pages.Serve("/slow-blue", slowBlue);
  const int port = FreePort();
  Launch launch;
  launch.config =
      "PageMemoryLimit=dword:300\nLoadTimeout=dword:10\nHttpWaitRounds=dword:1500\n"
      "QueueInterval=dword:50\nReadyInterval=dword:50\nRequestPause=dword:50\n";
  launch.keepErrors = true;
  StartedProgram program(port, out.path(), launch);
  ASSERT_TRUE(WaitUntilListening(port));

  const std::string hungry = pages.Url("/hungry");
  const std::string blue = pages.Url("/slow-blue");
  auto hungryReply = SendAsync(port, Request(hungry));
  ASSERT_TRUE(RunUntil([&] { return Ready(hungryReply); }, 60000));
  ExpectFailure(ParseReply(hungryReply.get()), 502, "the hungry page");
  auto blueReply = SendAsync(port, Request(blue));
  ASSERT_TRUE(RunUntil([&] { return Ready(blueReply); }, 120000));
  ExpectBluePage(ParseReply(blueReply.get()), "the page after: " + program.errors());
  const std::string errors = program.errors();
  EXPECT_NE(errors.find("Browser: the page's process ended (memory limit)"), std::string::npos)
      << errors;
  EXPECT_EQ(CountOf(errors, "Seite nicht geladen: " + blue), 0u) << errors;
}

// With the usual waits (a minute), a refused scheme is answered at once and
// an address that cannot be loaded as soon as the load has failed; the
// bounds below are far below the waits. Neither leaves a file, and the
// failure is logged with its reason.
TEST(EndToEndTest, RefusedAndUnloadableAddressesAreAnsweredSoonWithTheirStatus) {
  TempDir out;
  LoopbackServer pages;
  pages.ServeHtml("/blue", kBluePage);
  pages.Serve("/data.bin", {200, "application/octet-stream", std::string(100000, 'x'), {}});
  RefusingPort refusing;
  const int port = FreePort();
  Launch launch;
  launch.keepErrors = true;
  StartedProgram program(port, out.path(), launch);
  ASSERT_TRUE(WaitUntilListening(port));

  struct Case {
    std::string url;
    int status;
    unsigned withinMs;
  };
  const Case cases[] = {
      {"file:///etc/passwd", 400, 5000},
      {refusing.Url("/missing"), 502, 15000},
      {pages.Url("/data.bin"), 502, 15000},
  };
  for (const Case& c : cases) {
    auto pending = SendAsync(port, Request(c.url));
    ASSERT_TRUE(RunUntil([&] { return Ready(pending); }, c.withinMs)) << c.url;
    ExpectFailure(ParseReply(pending.get()), c.status, c.url);
  }
  EXPECT_TRUE(HasLineStartingWith(program.errors(),
                                  "Seite nicht geladen: " + refusing.Url("/missing") + " ("))
      << program.errors();
  EXPECT_TRUE(HasLineStartingWith(program.errors(),
                                  "Seite nicht geladen: " + pages.Url("/data.bin") + " ("));
  // The page shown before the download was not captured in its place.
  ExpectBluePage(Ask(port, pages.Url("/blue")), "after the failures");
  // The answer goes out before the file is written, and only the blue page's
  // file is there once its temporary file has been renamed.
  const std::vector<std::string> expected{Md5(pages.Url("/blue")) + ".jpg"};
  EXPECT_TRUE(RunUntil([&] { return FilesIn(out.path()) == expected; }, 5000))
      << ::testing::PrintToString(FilesIn(out.path()));
}

// A service that writes nothing answers from memory, and a repeated
// address within the cache time is answered without loading it again.
// Both ways of serving: the window's browser and views of the service's own.
TEST(EndToEndTest, WithoutFilesAndWithACacheTheServiceWritesNothingAndLoadsOnce) {
  for (const char* views : {"ServiceViews=dword:0\n", "ServiceViews=dword:2\n"}) {
    SCOPED_TRACE(views);
    TempDir out;
    LoopbackServer pages;
    pages.ServeHtml("/blue", kBluePage);
    const int port = FreePort();
    Launch launch;
    launch.config = std::string(views) +
                    "ServiceSaveFiles=dword:0\nCacheSeconds=dword:300\nSaveSourceImage=sz:1\n"
                    "QueueInterval=dword:50\nReadyInterval=dword:50\nRequestPause=dword:50\n";
    launch.keepErrors = true;
    StartedProgram program(port, out.path() + "/thumbs", launch);
    ASSERT_TRUE(WaitUntilListening(port));
    const auto first = Ask(port, pages.Url("/blue"));
    ExpectBluePage(first, "the first answer");
    EXPECT_EQ(first.Header("cache-control"), "max-age=300");
    EXPECT_EQ(first.Header("age"), "0");
    const auto second = Ask(port, pages.Url("/blue"));
    ExpectBluePage(second, "the kept answer");
    EXPECT_EQ(second.body, first.body);
    EXPECT_EQ(second.Header("cache-control"), "max-age=300");
    EXPECT_FALSE(second.Header("age").empty());
    const auto requests = pages.Requests();
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "/blue"), 1)
        << ::testing::PrintToString(requests);
    // The queue takes the next address only once the capture before has
    // ended, its files written or not; this one fails and writes nothing.
    EXPECT_EQ(Ask(port, "http://127.0.0.1:1/").status, 502);
    EXPECT_TRUE(FilesIn(out.path()).empty()) << ::testing::PrintToString(FilesIn(out.path()));
    EXPECT_EQ(program.errors().find("Save Thumb"), std::string::npos) << program.errors();
  }
}

// The spellings of the service's own address that the engine reads as it,
// and a page sent there by a redirect or a frame, are refused at once; a
// wait for them could only end with the load timeout, and every request
// after it would wait as long.
TEST(EndToEndTest, TheServiceItselfIsRefusedAtOnceInEverySpellingAndByRedirect) {
  TempDir out;
  LoopbackServer pages;
  pages.ServeHtml("/blue", kBluePage);
  const int port = FreePort();
  const std::string service = "http://127.0.0.1:" + std::to_string(port) + "/";
  LoopbackServer::Response redirect;
  redirect.status = 302;
  redirect.headers.emplace_back("Location", service + "?url=a.example");
  pages.Serve("/to-service", redirect);
  pages.ServeHtml("/framed", "<!DOCTYPE html><body style='background:#0000ff'><iframe src='" +
                                 service + "'></iframe></body>");
  Launch launch;
  launch.config = "QueueInterval=dword:50\nReadyInterval=dword:50\nRequestPause=dword:50\n";
  StartedProgram program(port, out.path(), launch);
  ASSERT_TRUE(WaitUntilListening(port));
  const struct {
    std::string url;
    int status;
  } cases[] = {
      {"http:/127.0.0.1:" + std::to_string(port) + "/", 400},
      {"http:%5C%5C127.0.0.1:" + std::to_string(port) + "/", 400},
      {pages.Url("/to-service"), 502},
      {pages.Url("/framed"), 502},
  };
  for (const auto& c : cases) {
    const gint64 start = g_get_monotonic_time();
    auto pending = SendAsync(port, Request(c.url));
    ASSERT_TRUE(RunUntil([&] { return Ready(pending); }, 20000)) << c.url;
    EXPECT_EQ(ParseReply(pending.get()).status, c.status) << c.url;
    EXPECT_LT(g_get_monotonic_time() - start, 2 * G_USEC_PER_SEC) << c.url;
  }
  // The next request is served as usual, not after a wait on the service.
  const gint64 start = g_get_monotonic_time();
  ExpectBluePage(Ask(port, pages.Url("/blue")), "after the refusals");
  EXPECT_LT(g_get_monotonic_time() - start, 10 * G_USEC_PER_SEC);
  const std::vector<std::string> expected{Md5(pages.Url("/blue")) + ".jpg"};
  EXPECT_TRUE(RunUntil([&] { return FilesIn(out.path()) == expected; }, 5000))
      << ::testing::PrintToString(FilesIn(out.path()));
}

// The engine refuses some ports outright and leaves the view on the blank
// page; that is a failed load, never a thumbnail of the blank page, and
// nothing is written under the address's name.
TEST(EndToEndTest, PortsTheEngineRefusesAndTheUnspecifiedAddressFailWithoutAFile) {
  TempDir out;
  LoopbackServer pages;
  pages.ServeHtml("/blue", kBluePage);
  const int port = FreePort();
  Launch launch;
  launch.config = "QueueInterval=dword:50\nReadyInterval=dword:50\nRequestPause=dword:50\n";
  StartedProgram program(port, out.path(), launch);
  ASSERT_TRUE(WaitUntilListening(port));
  for (const std::string& url :
       {std::string("http://127.0.0.1:1/"), std::string("http://127.0.0.1:25/"),
        std::string("http://127.0.0.1:6000/"),
        "http://0.0.0.0:" + std::to_string(pages.port()) + "/blue"}) {
    const auto reply = Ask(port, url);
    EXPECT_EQ(reply.status, 502) << url;
    EXPECT_TRUE(reply.body.empty()) << url;
  }
  ExpectBluePage(Ask(port, pages.Url("/blue")), "after the refused ports");
  const std::vector<std::string> expected{Md5(pages.Url("/blue")) + ".jpg"};
  EXPECT_TRUE(RunUntil([&] { return FilesIn(out.path()) == expected; }, 5000))
      << ::testing::PrintToString(FilesIn(out.path()));
}

// Runs a command and tells whether it succeeded.
bool RunCommand(const std::string& command) { return std::system(command.c_str()) == 0; }

// A network namespace of the test's own, joined to the test's namespace by a
// veth pair: the test's side is 192.0.2.1, the other 192.0.2.2, addresses of
// the documentation range that no real network routes. It serves pages on
// 192.0.2.2:8000 as an allowed site outside would: /blue; /inside and
// /inside-by-name, redirects to the addresses given; and /pictured, a blue
// page whose images point at the image addresses given.
class OutsideSite {
 public:
  OutsideSite(const std::string& insideUrl, const std::string& insideByName,
              const std::vector<std::string>& images)
      : name_("vistrel-test-" + std::to_string(getpid())) {
    ok_ = RunCommand("ip netns add " + name_) &&
          RunCommand("ip link add vt0 type veth peer name vt1 netns " + name_) &&
          RunCommand("ip addr add 192.0.2.1/24 dev vt0 && ip link set vt0 up") &&
          RunCommand("ip netns exec " + name_ +
                     " sh -c 'ip addr add 192.0.2.2/24 dev vt1 && ip link set vt1 up && "
                     "ip link set lo up'");
    if (!ok_) return;
    const std::string script =
        "import http.server,sys\n"
        "class H(http.server.BaseHTTPRequestHandler):\n"
        "  def do_GET(self):\n"
        "    to={'/inside':sys.argv[1],'/inside-by-name':sys.argv[2]}.get(self.path)\n"
        "    if to:\n"
        "      self.send_response(302);self.send_header('Location',to);"
        "self.end_headers();return\n"
        "    i=''.join('<img src=\"%s\">'%u for u in sys.argv[3:]) "
        "if self.path=='/pictured' else ''\n"
        "    b=(\"<!DOCTYPE html><body style='background:#0000ff;margin:0'>blue\"+i+"
        "\"</body>\").encode()\n"
        "    self.send_response(200);self.send_header('Content-Type','text/html');"
        "self.send_header('Content-Length',str(len(b)));self.end_headers();"
        "self.wfile.write(b)\n"
        "  def log_message(self,*a): pass\n"
        "http.server.HTTPServer(('192.0.2.2',8000),H).serve_forever()\n";
    std::vector<const char*> argv{"ip",           "netns",           "exec",
                                  name_.c_str(),  "python3",         "-c",
                                  script.c_str(), insideUrl.c_str(), insideByName.c_str()};
    for (const std::string& image : images) argv.push_back(image.c_str());
    argv.push_back(nullptr);
    server_ = fork();
    if (server_ == 0) {
      execvp("ip", const_cast<char* const*>(argv.data()));
      _exit(127);
    }
    for (int i = 0; i < 100 && !reachable(); ++i) g_usleep(100 * 1000);
    ok_ = reachable();
  }
  ~OutsideSite() {
    if (server_ > 0) {
      kill(server_, SIGTERM);
      waitpid(server_, nullptr, 0);
    }
    RunCommand("ip netns del " + name_ + " 2>/dev/null");
  }
  OutsideSite(const OutsideSite&) = delete;
  OutsideSite& operator=(const OutsideSite&) = delete;

  bool ok() const { return ok_; }
  static std::string Url(const std::string& path) { return "http://192.0.2.2:8000" + path; }

 private:
  static bool reachable() { return ::vistrel::testing::ClientSocket("192.0.2.2", 8000).fd() >= 0; }

  std::string name_;
  pid_t server_ = -1;
  bool ok_ = false;
};

// Gives this process (and the program it starts) a hosts file of its own,
// in a mount namespace of its own, with the lines given added.
bool AddHostNames(const std::string& lines, const TempDir& folder) {
  if (unshare(CLONE_NEWNS) != 0) return false;
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  const std::string hosts = folder.file("hosts");
  const std::string text = ::vistrel::testing::ReadFile("/etc/hosts") + "\n" + lines;
  if (!g_file_set_contents(hosts.c_str(), text.c_str(), -1, nullptr)) return false;
  return mount(hosts.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) == 0;
}

// With the block on, nothing inside is fetched for a caller in any spelling
// or by a name that resolves inside, and a page outside that sends the
// browser inside fails; the page outside itself is served, without the
// images it asks of addresses inside. The test runs in a network namespace
// of its own, so loopback is inside and the outside is a namespace it made.
TEST(EndToEndTest, WithTheBlockNothingInsideIsFetchedAndAnOutsidePageIsServed) {
  if (geteuid() != 0) GTEST_SKIP() << "network namespaces need root";
  if (unshare(CLONE_NEWNET) != 0) GTEST_SKIP() << "no network namespace: " << g_strerror(errno);
  ASSERT_TRUE(RunCommand("ip link set lo up"));
  TempDir names;
  if (!AddHostNames("127.0.0.1 inside.test\n", names)) {
    GTEST_SKIP() << "no hosts file of the test's own: " << g_strerror(errno);
  }
  LoopbackServer inside;
  inside.ServeHtml("/secret", kBluePage);
  const std::string p = std::to_string(inside.port());
  const std::string byName = "http://inside.test:" + p;
  OutsideSite outside(inside.Url("/secret"), byName + "/secret",
                      {inside.Url("/pixel"), byName + "/named-pixel",
                       "http://[::ffff:127.0.0.1]:" + p + "/mapped-pixel"});
  if (!outside.ok()) GTEST_SKIP() << "could not make the outside namespace";

  TempDir out;
  const int port = FreePort();
  Launch launch;
  launch.config =
      "BlockPrivateAddresses=dword:1\nQueueInterval=dword:50\nReadyInterval=dword:50\n"
      "RequestPause=dword:50\n";
  StartedProgram program(port, out.path(), launch);
  ASSERT_TRUE(WaitUntilListening(port));

  for (const std::string& url :
       std::vector<std::string>{inside.Url("/secret"),
                                "http://127.1:" + p + "/secret",
                                "http://0x7f000001:" + p + "/secret",
                                "http://2130706433:" + p + "/secret",
                                "http://017700000001:" + p + "/secret",
                                "http://localhost:" + p + "/secret",
                                "http://foo.localhost:" + p + "/secret",
                                "http://" + std::string(g_get_host_name()) + ":" + p + "/secret",
                                "http://[::1]:" + p + "/secret",
                                "http://[::ffff:127.0.0.1]:" + p + "/secret",
                                byName + "/secret",
                                "http://169.254.169.254/",
                                "http://0xa9fea9fe/",
                                "http://10.0.0.1/",
                                "http://172.16.0.1/",
                                "http://192.168.0.1/",
                                "http://100.64.0.1/",
                                "http://[fd00::1]/",
                                "http://0.0.0.0:" + p + "/secret",
                                "http:/127.0.0.1:" + p + "/secret",
                                "http://192.0.2.1:" + p + "/secret"}) {
    const auto reply = Ask(port, url);
    EXPECT_EQ(reply.status, 403) << url;
    EXPECT_TRUE(reply.body.empty()) << url;
  }
  EXPECT_EQ(Ask(port, OutsideSite::Url("/inside")).status, 502);
  EXPECT_EQ(Ask(port, OutsideSite::Url("/inside-by-name")).status, 502);
  ExpectBluePage(Ask(port, OutsideSite::Url("/pictured")), "the page with images inside");
  EXPECT_TRUE(inside.Requests().empty()) << ::testing::PrintToString(inside.Requests());
  ExpectBluePage(Ask(port, OutsideSite::Url("/blue")), "the page outside");
}

// A page that never finishes is answered once both waits are over; the
// test shortens them through the settings.
TEST(EndToEndTest, APageThatNeverFinishesIsAGatewayTimeout) {
  TempDir out;
  SilentServer silent;
  const int port = FreePort();
  StartedProgram program(port, out.path(), Launch{"HttpWaitRounds=dword:10\n"});
  ASSERT_TRUE(WaitUntilListening(port));
  auto pending = SendAsync(port, Request(silent.Url("/forever")));
  ASSERT_TRUE(RunUntil([&] { return Ready(pending); }, 30000));
  ExpectFailure(ParseReply(pending.get()), 504, "a page that never finishes");
}

// The page shown reloads itself again and again, and every reload is
// captured; a request for another page still gets that page.
TEST(EndToEndTest, ARequestWhileAPageReloadsItselfGetsTheRequestedPage) {
  TempDir out;
  LoopbackServer pages;
  pages.ServeHtml("/reloading",
                  "<!DOCTYPE html><title>blue</title><body style='background:#0000ff;margin:0'>"
                  "blue<script>setTimeout(() => location.reload(), 150)</script></body>");
  pages.ServeHtml("/red",
                  "<!DOCTYPE html><title>red</title>"
                  "<body style='background:#ff0000;margin:0'>red</body>");
  const int port = FreePort();
  StartedProgram program(port, out.path());
  ASSERT_TRUE(WaitUntilListening(port));
  for (int round = 0; round < 5; ++round) {
    // Whatever the reloading page's own request gets, it is left in view.
    Ask(port, pages.Url("/reloading") + "?round=" + std::to_string(round));
    const auto reply = Ask(port, pages.Url("/red") + "?round=" + std::to_string(round));
    ASSERT_EQ(reply.status, 200) << "round " << round;
    ASSERT_EQ(reply.Header("content-type"), "image/jpeg");
    const auto image = DecodeJpeg(reply.body);
    ASSERT_TRUE(image);
    ExpectBackground(*image, {255, 0, 0}, "round " + std::to_string(round));
  }
}

// A request still gets its thumbnail from memory when the file cannot be
// written, and the failed write is logged at level 1 with path and reason.
TEST(EndToEndTest, AReadOnlySaveFolderIsReportedAndTheRequestServedFromMemory) {
  TempDir out;
  LoopbackServer pages;
  pages.ServeHtml("/blue", kBluePage);
  const std::string folder = out.path() + "/locked";
  ASSERT_EQ(g_mkdir(folder.c_str(), 0555), 0);
  const int port = FreePort();
  Launch launch;
  launch.config = "Loglevel=dword:1\n";
  launch.keepErrors = true;
  launch.honourPermissions = true;
  StartedProgram program(port, folder, launch);
  ASSERT_TRUE(WaitUntilListening(port));
  ExpectBluePage(Ask(port, pages.Url("/blue")), "with a read-only folder");
  const std::string path = folder + "/" + Md5(pages.Url("/blue")) + ".jpg";
  ASSERT_TRUE(RunUntil([&] { return program.errors().find(path) != std::string::npos; }, 5000))
      << program.errors();
  const std::string errors = program.errors();
  const std::string line = errors.substr(errors.rfind('\n', errors.find(path)) + 1);
  EXPECT_NE(line.substr(0, line.find('\n')).find(g_strerror(EACCES)), std::string::npos) << errors;
  EXPECT_FALSE(g_file_test(path.c_str(), G_FILE_TEST_EXISTS));
}

// Text from outside cannot write lines of its own into the log.
TEST(EndToEndTest, ControlCharactersInAnAddressForgeNoLogLine) {
  TempDir out;
  LoopbackServer pages;
  pages.ServeHtml("/blue", kBluePage);
  const int port = FreePort();
  Launch launch;
  launch.keepErrors = true;
  StartedProgram program(port, out.path(), launch);
  ASSERT_TRUE(WaitUntilListening(port));
  const auto reply = SendAsync(port, "GET /?url=" + pages.Url("/blue") +
                                         "?a%0AForged: line%0D%1B[2J HTTP/1.1\r\nHost: x\r\n"
                                         "Connection: close\r\n\r\n");
  ASSERT_TRUE(RunUntil([&] { return Ready(reply); }, 60000));
  ASSERT_TRUE(
      RunUntil([&] { return program.errors().find("Navigate: ") != std::string::npos; }, 5000));
  const std::string errors = program.errors();
  EXPECT_FALSE(HasLineStartingWith(errors, "Forged")) << errors;
  EXPECT_EQ(errors.find('\x1b'), std::string::npos) << errors;
  EXPECT_TRUE(HasLineStartingWith(errors, "Request: 127.0.0.1 => close: GET; " +
                                              pages.Url("/blue") + "?a\\nForged: line\\r\\x1b[2J"))
      << errors;
  EXPECT_TRUE(HasLineStartingWith(
      errors, "Navigate: " + pages.Url("/blue") + "?a\\nForged: line\\r\\x1b[2J"))
      << errors;
}

// A page white at first that turns blue (and gains #late) 1.5 s after its
// load: a capture at the load shows it white.
const char kLatePage[] =
    "<!DOCTYPE html><title>late</title><body style='background:#ffffff;margin:0'>late"
    "<script>addEventListener('load', () => setTimeout(() => {"
    "document.body.style.background = '#0000ff';"
    "const p = document.createElement('p'); p.id = 'late'; p.textContent = 'here';"
    "document.body.appendChild(p); }, 1500));</script></body>";

// The two ways of serving a request: the window's browser, and views of
// the service's own.
struct ServedBy {
  const char* config;
  int views;  // as /health counts them
};
constexpr ServedBy kServedBy[] = {{"ServiceViews=dword:0\n", 1}, {"ServiceViews=dword:2\n", 2}};

std::string Target(const std::string& query) {
  return "GET /?" + query + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
}

::vistrel::testing::HttpReply AskFor(int port, const std::string& query) {
  auto pending = SendAsync(port, Target(query));
  EXPECT_TRUE(RunUntil([&] { return Ready(pending); }, 90000)) << query;
  return ParseReply(Ready(pending) ? pending.get() : "");
}

TEST(EndToEndTest, EachRequestChoosesItsSizesAndFormatAndTheSettingsStay) {
  for (const ServedBy& served : kServedBy) {
    SCOPED_TRACE(served.config);
    TempDir out;
    LoopbackServer pages;
    pages.ServeHtml("/blue", kBluePage);
    pages.ServeHtml("/tall",
                    "<!DOCTYPE html><title>tall</title>"
                    "<body style='margin:0;background:#0000ff'><div style='height:3000px'></div>");
    const int port = FreePort();
    StartedProgram program(port, out.path(), Launch{served.config});
    ASSERT_TRUE(WaitUntilListening(port));
    const std::string blue = pages.Url("/blue");

    const auto png = AskFor(port, "url=" + blue +
                                      "&width=1024&height=768&thumb_width=200&thumb_height=0"
                                      "&format=png&_=1");
    ASSERT_EQ(png.status, 200) << png.statusLine;
    EXPECT_EQ(png.Header("content-type"), "image/png");
    const auto pngHeader = ::vistrel::testing::HeaderOf(png.body);
    EXPECT_EQ(pngHeader.type, "png");
    EXPECT_EQ(pngHeader.width, 200);
    EXPECT_EQ(pngHeader.height, 150);

    const auto gif = AskFor(port, "url=" + blue + "&format=gif");
    ASSERT_EQ(gif.status, 200);
    EXPECT_EQ(gif.Header("content-type"), "image/gif");
    EXPECT_EQ(::vistrel::testing::HeaderOf(gif.body).type, "gif");

    const auto webp = AskFor(port, "url=" + blue + "&format=webp&quality=80");
    ASSERT_EQ(webp.status, 200);
    EXPECT_EQ(webp.Header("content-type"), "image/webp");
    const auto decoded = ::vistrel::testing::ReadWebp(webp.body);
    ASSERT_TRUE(decoded) << "the answer is no WebP file";
    EXPECT_EQ(decoded->width(), 320);
    EXPECT_EQ(decoded->height(), 240);
    const std::uint8_t* middle = decoded->row(120) + 3 * 160;
    EXPECT_GT(middle[0], 200) << "blue";
    EXPECT_LT(middle[2], 60) << "red";

    // A whole page keeps its proportions: 3000 px tall at 800 px wide.
    const auto tall = AskFor(port, "url=" + pages.Url("/tall") + "&full=1&thumb_width=200");
    ASSERT_EQ(tall.status, 200);
    const auto tallImage = DecodeJpeg(tall.body);
    ASSERT_TRUE(tallImage);
    EXPECT_EQ(tallImage->width, 200);
    EXPECT_EQ(tallImage->height, 750);

    // Without options the settings' sizes and JPEG, as before.
    const auto plain = AskFor(port, "url=" + blue);
    ASSERT_EQ(plain.status, 200);
    const auto plainImage = DecodeJpeg(plain.body);
    ASSERT_TRUE(plainImage);
    EXPECT_EQ(plainImage->width, 320);
    EXPECT_EQ(plainImage->height, 240);

    const auto bad = AskFor(port, "url=" + blue + "&width=abc");
    EXPECT_EQ(bad.status, 400);
    EXPECT_NE(bad.body.find("width"), std::string::npos) << bad.body;
  }
}

TEST(EndToEndTest, ADelayOrAnElementWaitedForCatchesWhatIsDrawnAfterTheLoad) {
  for (const ServedBy& served : kServedBy) {
    SCOPED_TRACE(served.config);
    TempDir out;
    LoopbackServer pages;
    pages.ServeHtml("/late", kLatePage);
    pages.ServeHtml("/never", "<!DOCTYPE html><title>never</title><body>nothing comes</body>");
    const int port = FreePort();
    StartedProgram program(port, out.path(),
                           Launch{std::string(served.config) + "LoadTimeout=dword:3\n"});
    ASSERT_TRUE(WaitUntilListening(port));

    const auto delayed = AskFor(port, "url=" + pages.Url("/late") + "&delay=2000");
    ASSERT_EQ(delayed.status, 200);
    const auto delayedImage = DecodeJpeg(delayed.body);
    ASSERT_TRUE(delayedImage);
    ExpectBackground(*delayedImage, {0, 0, 255}, "after the delay");

    const auto waited = AskFor(port, "url=" + pages.Url("/late") + "&wait_for=%23late");
    ASSERT_EQ(waited.status, 200);
    const auto waitedImage = DecodeJpeg(waited.body);
    ASSERT_TRUE(waitedImage);
    ExpectBackground(*waitedImage, {0, 0, 255}, "once #late is there");

    // An element that never comes ends at the load timeout.
    const auto never = AskFor(port, "url=" + pages.Url("/never") + "&wait_for=%23late");
    EXPECT_EQ(never.status, 504);
  }
}

TEST(EndToEndTest, TheAnswerTellsThePagesStatusAndTheReportsTouchNoBrowser) {
  for (const ServedBy& served : kServedBy) {
    SCOPED_TRACE(served.config);
    TempDir out;
    LoopbackServer pages;
    LoopbackServer::Response missing;
    missing.status = 404;
    missing.body = "<!DOCTYPE html><title>missing</title><body>not here</body>";
    pages.Serve("/missing", missing);
    pages.ServeHtml("/slow", "<!DOCTYPE html><title>slow</title><body>no element</body>");
    const int port = FreePort();
    StartedProgram program(port, out.path(),
                           Launch{std::string(served.config) + "LoadTimeout=dword:4\n"});
    ASSERT_TRUE(WaitUntilListening(port));

    const auto notFound = AskFor(port, "url=" + pages.Url("/missing"));
    ASSERT_EQ(notFound.status, 200);
    EXPECT_EQ(notFound.Header("x-page-status"), "404");
    EXPECT_EQ(notFound.Header("x-page-address"), pages.Url("/missing"));

    // While a capture waits for an element, the reports answer at once.
    auto waiting = SendAsync(port, Target("url=" + pages.Url("/slow") + "&wait_for=%23none"));
    ASSERT_TRUE(RunUntil([&] { return pages.WasRequested("/slow"); }, 60000));
    // The page's icon may come later; only loads of pages count.
    const auto pageLoads = [&pages] {
      std::size_t count = 0;
      for (const std::string& path : pages.Requests()) count += path != "/favicon.ico";
      return count;
    };
    const std::size_t loads = pageLoads();
    auto healthPending = SendAsync(port, "GET /health HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_TRUE(RunUntil([&] { return Ready(healthPending); }, 30000));
    const auto healthReply = ParseReply(healthPending.get());
    EXPECT_EQ(healthReply.status, 200);
    EXPECT_EQ(healthReply.Header("content-type"), "application/json");
    EXPECT_EQ(healthReply.body, "{\"status\":\"ok\",\"waiting\":1,\"views\":" +
                                    std::to_string(served.views) + ",\"busy\":1}\n");
    auto metricsPending = SendAsync(port, "GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_TRUE(RunUntil([&] { return Ready(metricsPending); }, 30000));
    const auto metrics = ParseReply(metricsPending.get());
    EXPECT_EQ(metrics.status, 200);
    EXPECT_NE(metrics.body.find("vistrel_requests_total{status=\"200\"} 1\n"), std::string::npos)
        << metrics.body;
    EXPECT_NE(metrics.body.find("vistrel_views_busy 1\n"), std::string::npos) << metrics.body;
    EXPECT_FALSE(Ready(waiting));
    EXPECT_EQ(pageLoads(), loads);
    ASSERT_TRUE(RunUntil([&] { return Ready(waiting); }, 60000));
    EXPECT_EQ(ParseReply(waiting.get()).status, 504);
    EXPECT_EQ(pageLoads(), loads) << "the reports loaded nothing";

    // Nor does a request that names no page.
    auto icon = SendAsync(port, "GET /favicon.ico HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_TRUE(RunUntil([&] { return Ready(icon); }, 30000));
    EXPECT_EQ(ParseReply(icon.get()).status, 400);
    EXPECT_EQ(pageLoads(), loads);
  }
}

TEST(EndToEndTest, AUserAgentOrColourSchemeHoldsForItsCaptureAlone) {
  for (const ServedBy& served : kServedBy) {
    SCOPED_TRACE(served.config);
    TempDir out;
    LoopbackServer pages;
    pages.ServeHtml("/agent",
                    "<!DOCTYPE html><title>agent</title><body style='margin:0'>agent<script>"
                    "document.body.style.background = navigator.userAgent.includes('VistrelProbe')"
                    " ? '#0000ff' : '#ffffff';</script></body>");
    pages.ServeHtml("/scheme",
                    "<!DOCTYPE html><title>scheme</title><style>body{margin:0;background:#fff}"
                    "@media (prefers-color-scheme: dark){body{background:#00f}}</style>"
                    "<body>scheme</body>");
    const int port = FreePort();
    StartedProgram program(port, out.path(), Launch{served.config});
    ASSERT_TRUE(WaitUntilListening(port));
    const struct {
      std::string query;
      Rgb background;
    } cases[] = {
        {"url=" + pages.Url("/agent") + "&user_agent=VistrelProbe%2F1", {0, 0, 255}},
        {"url=" + pages.Url("/agent") + "&_=again", {255, 255, 255}},
        {"url=" + pages.Url("/scheme") + "&color_scheme=dark", {0, 0, 255}},
        {"url=" + pages.Url("/scheme") + "&color_scheme=light", {255, 255, 255}},
        {"url=" + pages.Url("/scheme") + "&_=again", {255, 255, 255}},
    };
    for (const auto& c : cases) {
      const auto reply = AskFor(port, c.query);
      ASSERT_EQ(reply.status, 200) << c.query;
      const auto image = DecodeJpeg(reply.body);
      ASSERT_TRUE(image) << c.query;
      ExpectBackground(*image, c.background, c.query);
    }
  }
}

// On views of the service's own, each capture has its page laid out at its
// own browser size from the start, and two captures asking for other colour
// schemes at the same time each get theirs, though the scheme is one for
// every view.
TEST(EndToEndTest, OnServiceViewsEachCaptureHasItsOwnSizeAndScheme) {
  TempDir out;
  LoopbackServer pages;
  // The width is read once, as the page is parsed.
  pages.ServeHtml("/width",
                  "<!DOCTYPE html><title>width</title><body style='margin:0'>width<script>"
                  "document.body.style.background = innerWidth === 640 ? '#0000ff' : '#ffffff';"
                  "</script></body>");
  LoopbackServer::Response scheme;
  scheme.body =
      "<!DOCTYPE html><title>scheme</title><style>body{margin:0;background:#fff}"
      "@media (prefers-color-scheme: dark){body{background:#00f}}</style><body>scheme</body>";
  // Both requests are under way before either is captured.
  scheme.delayMs = 1000;
  pages.Serve("/scheme", scheme);
  const int port = FreePort();
  StartedProgram program(port, out.path(), Launch{"ServiceViews=dword:2\n"});
  ASSERT_TRUE(WaitUntilListening(port));
  const struct {
    std::string query;
    Rgb background;
  } sized[] = {
      {"url=" + pages.Url("/width") + "&width=640&height=480", {0, 0, 255}},
      {"url=" + pages.Url("/width"), {255, 255, 255}},
      {"url=" + pages.Url("/width") + "&width=640&height=480&_=again", {0, 0, 255}},
  };
  for (const auto& c : sized) {
    const auto reply = AskFor(port, c.query);
    ASSERT_EQ(reply.status, 200) << c.query;
    const auto image = DecodeJpeg(reply.body);
    ASSERT_TRUE(image) << c.query;
    ExpectBackground(*image, c.background, c.query);
  }

  auto dark = SendAsync(port, Target("url=" + pages.Url("/scheme") + "&color_scheme=dark"));
  auto light = SendAsync(port, Target("url=" + pages.Url("/scheme") + "&color_scheme=light"));
  ASSERT_TRUE(RunUntil([&] { return Ready(dark) && Ready(light); }, 90000));
  const struct {
    std::future<std::string>* answer;
    Rgb background;
    const char* what;
  } schemes[] = {{&dark, {0, 0, 255}, "dark"}, {&light, {255, 255, 255}, "light"}};
  for (const auto& c : schemes) {
    const auto reply = ParseReply(c.answer->get());
    ASSERT_EQ(reply.status, 200) << c.what;
    const auto image = DecodeJpeg(reply.body);
    ASSERT_TRUE(image) << c.what;
    ExpectBackground(*image, c.background, c.what);
  }
}

}  // namespace
}  // namespace vistrel

/*
 * Runs a real HttpService on the loopback interface, sends it raw request text and checks the
 * reply, what reached the host and what was logged. FakeHost takes the place of the capturing
 * side: tests set its fields to delay, fail or release a capture, and read its lists to see what
 * the service asked for. Client and service meet on the main loop, so a test starts a request with
 * SendAsync, turns the loop with RunUntil until the answer is ready, and only then takes it.
 * Timings are chosen per test, so that an answer's arrival also shows whether the request had to
 * wait. The later tests cover limits, health and metrics, and the drain before a stop.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "base/Error.h"
#include "server/HttpService.h"
#include "server/ServiceDrain.h"
#include "support/FakeHost.h"
#include "support/HttpClient.h"
#include "support/LogCapture.h"
#include "support/MainLoop.h"

namespace vistrel {
namespace {

using testing::ClientSocket;
using testing::FakeHost;
using testing::HttpReply;
using testing::LogCapture;
using testing::ParseReply;
using testing::Ready;
using testing::RunUntil;
using testing::SendAsync;

// The blank line that ends the headers follows extra directly, so extra must consist of whole
// header lines, each with its own line ending. The target goes out exactly as given, which lets a
// test send any spelling.
std::string Get(const std::string& target, const std::string& extra = "") {
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n";
}

// Words each part the service reports apart, so that a line shows them; the
// program's own wording is tested with its texts in tests/app.
class PartsWording : public ServiceWording {
 public:
  explicit PartsWording(bool refusalFails = false) : refusalFails_(refusalFails) {}

  std::string Refused(const RefusedRequest& request) const override {
    // Throws while the service is handling a request, which gives a test a failure in the middle
    // of a refusal.
    if (refusalFails_) throw Error("wording failed");
    const char* reason = "method";
    // There is no default label, so a compiler that checks enum switches can point out a Refusal
    // value added later. Until it gets a case here, it would be reported as "method".
    switch (request.reason) {
      case Refusal::MethodNotServed:
        break;
      case Refusal::AddressNotServed:
        reason = "address";
        break;
      case Refusal::NoToken:
        reason = "token";
        break;
      case Refusal::AddressPrivate:
        reason = "private";
        break;
    }
    // Tests compare this line as a whole through Logged, so the order and spacing of its parts
    // matter. With no address the line simply ends in "address=".
    return "refused client=" + request.client + " method=" + request.method + " reason=" + reason +
           " address=" + request.address;
  }
  std::string Failed(const std::exception& error) const override {
    return std::string("failed: ") + error.what();
  }
  std::string FailedUnknown() const override { return "failed unknown"; }

 private:
  bool refusalFails_;
};

// Settings for tests that want their answer soon. ServiceTimings is filled by position, so a
// change in the order of its members would change what these numbers mean. The limits, the cache,
// the token and the block on private addresses keep their defaults.
HttpService::Tuning Quick() {
  HttpService::Tuning settings;
  settings.timings = ServiceTimings{1, 1, 20};
  settings.bindAddress = "127.0.0.1";
  return settings;
}

// Waits so long before its first look that only an answer that skipped the
// line can come back while the test runs.
HttpService::Tuning Patient() {
  HttpService::Tuning settings = Quick();
  // Ten minutes, against the 15 seconds the tests allow for an answer. A request that gets into
  // line is therefore still there at the end of the test unless Stop ends it.
  settings.timings.pauseMs = 600000;
  return settings;
}

class HttpServiceTest : public ::testing::Test {
 protected:
  // Port 0 lets the system pick a free port, so the real one has to be read back after Start. The
  // host is set before Start, so that it is in place when the first request comes. Changes to
  // host_ made before or after this call both count, as the service holds a pointer to it.
  void StartServer(HttpService::Tuning settings = Quick(), bool refusalFails = false) {
    server_ = std::make_unique<HttpService>(std::move(settings),
                                            std::make_unique<PartsWording>(refusalFails));
    server_->setHost(&host_);
    server_->Start(0);
    port_ = server_->port();
    ASSERT_GT(port_, 0);
  }

  // For requests whose answer is expected without further help from the test. Where the test has
  // to act while the request waits, it calls SendAsync and keeps the future instead.
  HttpReply Exchange(const std::string& request, const std::string& address = "127.0.0.1") {
    auto answer = SendAsync(port_, request, address);
    EXPECT_TRUE(RunUntil([&] { return Ready(answer); }, 15000)) << "no answer in time";
    return ParseReply(answer.get());
  }

  // Matches a complete line, so anything more or less in the line counts as missing. LogHas
  // accepts any line that begins with the given text.
  bool Logged(const std::string& line) const {
    return std::find(log_.lines().begin(), log_.lines().end(), line) != log_.lines().end();
  }

  bool LogHas(const std::string& start) const {
    for (const auto& line : log_.lines()) {
      // Searching backwards from position 0 can match only at the very start, which makes this a
      // prefix test.
      if (line.rfind(start, 0) == 0) return true;
    }
    return false;
  }

  // The order of these members matters: they are destroyed from the last to the first, so server_
  // goes while the host it points to and the log capture still exist.
  LogCapture log_{5};
  FakeHost host_;
  std::unique_ptr<HttpService> server_;
  int port_ = 0;
};

// JpegOf builds the picture from the address, so comparing the body also proves that the answer
// belongs to this address and not to another request. It fits JPEG answers only; tests of other
// formats check the headers themselves.
void ExpectThumbnailAnswer(const HttpReply& reply, const std::string& url) {
  EXPECT_EQ(reply.statusLine, "HTTP/1.1 200 OK");
  EXPECT_EQ(reply.Header("connection"), "close");
  EXPECT_EQ(reply.Header("content-type"), "image/jpeg");
  EXPECT_EQ(reply.Header("content-length"), std::to_string(reply.body.size()));
  EXPECT_FALSE(reply.Header("server").empty());
  EXPECT_EQ(reply.body, FakeHost::JpegOf(url));
}

// An answer without a thumbnail: its status says what went wrong, its body is
// empty "text/html" as it has always been.
void ExpectEmptyAnswer(const std::string& raw, int status, const std::string& address) {
  const HttpReply reply = ParseReply(raw);
  EXPECT_EQ(reply.status, status) << raw;
  EXPECT_EQ(reply.Header("connection"), "close");
  EXPECT_EQ(reply.Header("content-type"), "text/html");
  EXPECT_FALSE(reply.Header("server").empty());
  // Neither header that could mark the end of the body is sent; the closed connection ends it.
  EXPECT_FALSE(reply.Has("content-length")) << raw;
  EXPECT_FALSE(reply.Has("transfer-encoding")) << raw;
  EXPECT_EQ(reply.body, "");
  // Looks through the whole raw answer, headers included, for a piece of what the client asked
  // for. An empty address skips this check, since find would match an empty string everywhere.
  if (!address.empty()) {
    EXPECT_EQ(raw.find(address), std::string::npos) << raw;
  }
}

TEST_F(HttpServiceTest, AnswersWithTheThumbnailOfItsCapture) {
  StartServer();
  const std::string url = "http://a.example/page";
  // A client asking for a range or keep-alive still gets the whole image
  // on a closed connection.
  const HttpReply reply =
      Exchange(Get("/?url=" + url, "Connection: keep-alive\r\nRange: bytes=0-3\r\n"));
  ExpectThumbnailAnswer(reply, url);
  EXPECT_FALSE(reply.Has("content-range"));
  EXPECT_EQ(host_.queued, std::vector<std::string>{url});
  // The text between the arrow and the colon is the client's own Connection header. The HEAD test
  // sends none and expects nothing in that place.
  EXPECT_TRUE(LogHas("Request: 127.0.0.1 => keep-alive: GET; " + url));
  EXPECT_TRUE(LogHas("NextStep: 0 => " + url));
}

// With a cache time, the same address is answered from memory within it,
// saying how long it may be kept and how old it is; another address, and
// a failed one, is captured as ever.
TEST_F(HttpServiceTest, ACachedAnswerIsServedFromMemoryWithItsAge) {
  HttpService::Tuning settings = Quick();
  settings.cacheSeconds = 300;
  StartServer(settings);
  const std::string url = "http://a.example/page";
  const HttpReply first = Exchange(Get("/?url=" + url));
  ExpectThumbnailAnswer(first, url);
  EXPECT_EQ(first.Header("cache-control"), "max-age=300");
  EXPECT_EQ(first.Header("age"), "0");
  // The POST carries the address in its body, where the 4 in Content-Length counts "url=": with
  // the 21 characters of this address that makes 25. Both methods must be answered from the one
  // capture made above, so the kept answer cannot depend on how the address was sent.
  for (const std::string method : {"GET", "POST"}) {
    const HttpReply again =
        Exchange(method == "GET" ? Get("/?url=" + url)
                                 : "POST / HTTP/1.1\r\nHost: x\r\nContent-Type: "
                                   "application/x-www-form-urlencoded\r\nContent-Length: " +
                                       std::to_string(4 + url.size()) + "\r\n\r\nurl=" + url);
    ExpectThumbnailAnswer(again, url);
    EXPECT_EQ(again.Header("cache-control"), "max-age=300") << method;
    // Only the form is checked, digits and nothing else, because a second may or may not have
    // passed since the capture.
    EXPECT_EQ(again.Header("age").find_first_not_of("0123456789"), std::string::npos) << method;
  }
  // Three requests have been answered by now, and the host was asked once.
  EXPECT_EQ(host_.queued, std::vector<std::string>{url});
  host_.unloadable["http://b.example/"] = "refused";
  EXPECT_EQ(Exchange(Get("/?url=http://b.example/")).status, 502);
  EXPECT_EQ(Exchange(Get("/?url=http://b.example/")).status, 502);
  EXPECT_EQ(host_.queued,
            (std::vector<std::string>{url, "http://b.example/", "http://b.example/"}));
}

// Options shape the picture: an address asked for with other options is
// captured again, never given another's answer; the same options (in any
// order, beside a cache buster) are. A kept answer tells the page's status
// as it was captured.
TEST_F(HttpServiceTest, TheCacheKeepsAnswersApartByTheirOptions) {
  HttpService::Tuning settings = Quick();
  settings.cacheSeconds = 300;
  StartServer(settings);
  const std::string url = "http://a.example/page";
  // The page's status serves as a mark on the capture: the first is made while the page says 404
  // and the later ones while it says 200. An answer with 404 further down can therefore only be
  // the kept first one.
  host_.pageStatus = 404;
  const HttpReply small = Exchange(Get("/?url=" + url + "&width=640&format=png"));
  EXPECT_EQ(small.status, 200);
  EXPECT_EQ(small.Header("content-type"), "image/png");
  EXPECT_EQ(small.Header("age"), "0");
  host_.pageStatus = 200;
  // The rows build on each other and must stay in this order. queuedAfter is the total number of
  // captures so far: it starts at 1, rises to 4 with the three new sets of options, and stays
  // there when a row is answered from memory.
  const struct {
    std::string query;
    std::string contentType;
    std::size_t queuedAfter;
    std::string pageStatus;
  } cases[] = {
      {"&width=800&format=png", "image/png", 2, "200"},
      {"", "image/jpeg", 3, "200"},
      {"&format=gif", "image/gif", 4, "200"},
      {"&format=png&width=640&nocache=7", "image/png", 4, "404"},
      {"&width=640&format=png", "image/png", 4, "404"},
      {"&format=gif", "image/gif", 4, "200"},
  };
  for (const auto& c : cases) {
    const HttpReply reply = Exchange(Get("/?url=" + url + c.query));
    EXPECT_EQ(reply.status, 200) << c.query;
    EXPECT_EQ(reply.Header("content-type"), c.contentType) << c.query;
    EXPECT_EQ(host_.queued.size(), c.queuedAfter) << c.query;
    EXPECT_EQ(reply.Header("x-page-status"), c.pageStatus) << c.query;
  }
  // One entry for each real capture, in the order they were made: 640 wide, 800 wide, without
  // options, and gif. The requests answered from memory left none.
  ASSERT_EQ(host_.options.size(), 4u);
  EXPECT_EQ(host_.options[0].browserWidth, std::optional<int>(640));
  EXPECT_EQ(host_.options[1].browserWidth, std::optional<int>(800));
  EXPECT_TRUE(host_.options[2].empty());
  EXPECT_EQ(host_.options[3].imageType, std::optional<int>(3));
}

TEST_F(HttpServiceTest, WithoutACacheTimeEveryRequestIsCapturedAndSaysNothingOfCaching) {
  StartServer();
  const std::string url = "http://a.example/page";
  for (int i = 0; i < 2; ++i) {
    const HttpReply reply = Exchange(Get("/?url=" + url));
    ExpectThumbnailAnswer(reply, url);
    EXPECT_FALSE(reply.Has("cache-control"));
    EXPECT_FALSE(reply.Has("age"));
  }
  EXPECT_EQ(host_.queued, (std::vector<std::string>{url, url}));
}

TEST_F(HttpServiceTest, ReadsParametersFromTheTargetExactlyAsSent) {
  StartServer();
  // The target is split at its ampersands before the escapes are decoded. In the second row "%26"
  // therefore becomes part of the address, while the plain "&c=3" ends it.
  const struct {
    std::string target;
    std::string queued;
  } cases[] = {
      {"/?URL=http://b.example/", "http://b.example/"},
      {"/x?url=http://c.example/?a=1%26b=2&c=3", "http://c.example/?a=1&b=2"},
      {"/?url=http://c.example/?a=1&b=2", "http://c.example/?a=1"},
      {"/?url=a+b%2Bc", "a b+c"},
  };
  for (const auto& c : cases) {
    // The host's list grows over the life of the fixture, so it is emptied to leave just this
    // row's capture.
    host_.queued.clear();
    const HttpReply reply = Exchange(Get(c.target));
    EXPECT_EQ(reply.status, 200) << c.target;
    EXPECT_EQ(host_.queued, std::vector<std::string>{c.queued}) << c.target;
  }
}

TEST_F(HttpServiceTest, HeadIsHandledLikeGetWithoutABody) {
  StartServer();
  const HttpReply reply = Exchange("HEAD /?url=h.example HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.Header("content-type"), "image/jpeg");
  // The length is that of the picture a GET would have brought, although no body follows. This is
  // why ExpectThumbnailAnswer, which compares the two, cannot be used here.
  EXPECT_EQ(reply.Header("content-length"), std::to_string(FakeHost::JpegOf("h.example").size()));
  EXPECT_EQ(reply.body, "");
  EXPECT_EQ(host_.queued, std::vector<std::string>{"h.example"});
  EXPECT_TRUE(LogHas("Request: 127.0.0.1 => : HEAD; h.example"));
}

TEST_F(HttpServiceTest, FormPostBodyComesBeforeTheQuery) {
  StartServer();
  const std::string body = "url=http%3A%2F%2Fp.example%2F%3Fq%3D1";
  const HttpReply reply = Exchange(
      "POST /?url=query.example HTTP/1.1\r\nHost: x\r\n"
      "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
      std::to_string(body.size()) + "\r\n\r\n" + body);
  ExpectThumbnailAnswer(reply, "http://p.example/?q=1");
  EXPECT_EQ(host_.queued, std::vector<std::string>{"http://p.example/?q=1"});
}

TEST_F(HttpServiceTest, RefusedRequestsGetTheEmptyAnswerAtOnceAndQueueNothing) {
  // With these settings a request that went into line would not be answered within the test, so an
  // answer in time shows that the refusal came before the line.
  StartServer(Patient());
  const struct {
    std::string request;
    int status;
    std::string address;  // must not come back in the answer
  } cases[] = {
      {"DELETE /?url=http://d.example/ HTTP/1.1\r\nHost: x\r\n\r\n", 405, "d.example"},
      {"PUT /?url=http://d.example/ HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", 405,
       "d.example"},
      {"OPTIONS * HTTP/1.1\r\nHost: x\r\n\r\n", 405, ""},
      {Get("/?url=file:///etc/passwd"), 400, "/etc/passwd"},
      {Get("/?url=FILE%3A%2F%2F%2Fetc%2Fpasswd"), 400, "passwd"},
      {Get("/?url=+file:///etc/passwd"), 400, "passwd"},
      {Get("/?url=javascript:alert(document.cookie)"), 400, "alert"},
      {Get("/?url=data:text/html,%3Cscript%3E"), 400, "script"},
      {Get("/?url=about:config"), 400, "config"},
      {Get("/?url=view-source:http://v.example/"), 400, "v.example"},
      {Get("/?url=ftp://f.example/"), 400, "f.example"},
      {Get("/?url=http://n.example/%00file:///etc/passwd"), 400, "passwd"},
      {"POST / HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
       "Content-Length: 23\r\n\r\nurl=file:///etc/shadow&",
       400, "shadow"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request.substr(0, c.request.find("\r\n")));
    auto answer = SendAsync(port_, c.request);
    ASSERT_TRUE(RunUntil([&] { return Ready(answer); }, 15000));
    // A future gives its value only once, so the text is kept for both checks below.
    const std::string raw = answer.get();
    ExpectEmptyAnswer(raw, c.status, c.address);
    // Only a refused method has to name the methods that are served; a refused address gets no
    // such header.
    if (c.status == 405) {
      EXPECT_EQ(ParseReply(raw).Header("allow"), "GET, HEAD, POST");
    }
  }
  EXPECT_TRUE(host_.queued.empty());
  EXPECT_TRUE(host_.calls.empty());
  // The DELETE request did carry an address, but a request refused for its method is logged
  // without one.
  EXPECT_TRUE(Logged("refused client=127.0.0.1 method=DELETE reason=method address="));
  EXPECT_TRUE(Logged("refused client=127.0.0.1 method=OPTIONS reason=method address="));
  EXPECT_TRUE(
      Logged("refused client=127.0.0.1 method=GET reason=address address=file:///etc/passwd"));
  // What a peer sent is masked before it reaches the wording.
  EXPECT_TRUE(
      Logged("refused client=127.0.0.1 method=GET reason=address "
             "address=http://n.example/?file:///etc/passwd"));
  // The body's 23 bytes include the closing ampersand, which ends the field and so does not show
  // up in the address.
  EXPECT_TRUE(
      Logged("refused client=127.0.0.1 method=POST reason=address address=file:///etc/shadow"));
}

// The daemon is never unwound into: an error while a request is handled ends
// that connection and is logged through the wording, and the service goes on.
TEST_F(HttpServiceTest, AFailureWhileHandlingIsLoggedAndTheServiceGoesOn) {
  // The ftp address is refused first, and asking the wording for the line about it then throws.
  // The request at the end is an ordinary one that needs no such line, so the same wording object
  // does not get in its way.
  StartServer(Quick(), true);
  auto refused = SendAsync(port_, Get("/?url=ftp://f.example/"));
  ASSERT_TRUE(RunUntil([&] { return Ready(refused); }, 15000));
  EXPECT_EQ(ParseReply(refused.get()).status, 0) << refused.get();
  EXPECT_TRUE(Logged("failed: wording failed"));
  ExpectThumbnailAnswer(Exchange(Get("/?url=after.example")), "after.example");
}

// A request for the service itself would wait in line behind the request
// that asked for it.
TEST_F(HttpServiceTest, AnAddressOfTheServiceItselfIsRefused) {
  StartServer(Patient());
  const std::string port = std::to_string(port_);
  // The service is recognized by its port together with any of these names for the machine. The
  // last one is refused too, although the service listens on the IPv4 loopback alone, and the
  // second has no scheme at all.
  for (const std::string& url : {"http://127.0.0.1:" + port + "/?url=a.example",
                                 "localhost:" + port, "http://[::1]:" + port + "/"}) {
    SCOPED_TRACE(url);
    auto answer = SendAsync(port_, Get("/?url=" + url));
    ASSERT_TRUE(RunUntil([&] { return Ready(answer); }, 15000));
    // The block on private addresses is off here, so the answer is 400 with the reason "address"
    // and not the 403 the block gives.
    ExpectEmptyAnswer(answer.get(), 400, "");
  }
  EXPECT_TRUE(host_.queued.empty());
  EXPECT_TRUE(
      Logged("refused client=127.0.0.1 method=GET reason=address address=localhost:" + port + ""));
}

// With the block on, every spelling of an address inside the machine or its
// networks is refused before anything is queued; a name counts by what it
// resolves to.
TEST_F(HttpServiceTest, PrivateAddressesInAnySpellingAreForbidden) {
  HttpService::Tuning settings = Patient();
  settings.blockPrivateAddresses = true;
  StartServer(settings);
  // Taken from the system at run time, so this row relies on the machine's own name resolving to
  // an address the block covers.
  const std::string machine = g_get_host_name();
  for (const std::string& url : std::vector<std::string>{"http://127.0.0.1:9/",
                                                         "http://127.1/",
                                                         "http://0x7f000001/",
                                                         "http://2130706433/",
                                                         "http://017700000001/",
                                                         "localhost:9",
                                                         "http://foo.localhost/",
                                                         "http://" + machine + "/",
                                                         "http://[::1]/",
                                                         "http://[::ffff:127.0.0.1]/",
                                                         "http://169.254.169.254/latest/meta-data/",
                                                         "http://0xa9fea9fe/",
                                                         "http://10.1.2.3/",
                                                         "http://172.16.5.4/",
                                                         "http://192.168.0.1/",
                                                         "http://100.64.0.9/",
                                                         "http://[fd00::1]/",
                                                         "http://[fe80::1]/",
                                                         "http://0.0.0.0/",
                                                         "http://224.0.0.1/",
                                                         "http:/127.0.0.1/",
                                                         "http:%5C%5C127.0.0.1/",
                                                         "http://%31%32%37.0.0.1/",
                                                         "http://user@10.0.0.1/"}) {
    SCOPED_TRACE(url);
    auto answer = SendAsync(port_, Get("/?url=" + url));
    ASSERT_TRUE(RunUntil([&] { return Ready(answer); }, 15000));
    // 403 sets these apart from addresses of a kind that is not served at all, which get 400.
    ExpectEmptyAnswer(answer.get(), 403, "");
  }
  EXPECT_TRUE(host_.queued.empty());
  EXPECT_TRUE(
      Logged("refused client=127.0.0.1 method=GET reason=private address=http://10.1.2.3/"));
}

// The block leaves the addresses outside alone, and without it nothing is
// judged by its range.
TEST_F(HttpServiceTest, PublicAddressesPassTheBlockAndPrivateOnesPassWithoutIt) {
  HttpService::Tuning settings = Quick();
  settings.blockPrivateAddresses = true;
  StartServer(settings);
  // This range is set aside for documentation, and the block does not count it as private. The
  // host is a fake, so nothing is fetched from it.
  ExpectThumbnailAnswer(Exchange(Get("/?url=http://192.0.2.10/")), "http://192.0.2.10/");
  server_.reset();
  StartServer(Quick());
  ExpectThumbnailAnswer(Exchange(Get("/?url=http://10.1.2.3/")), "http://10.1.2.3/");
}

// With a token, a request without it loads nothing; the token never reaches
// the log.
TEST_F(HttpServiceTest, ATokenIsNeededWhenOneIsSet) {
  HttpService::Tuning settings = Quick();
  settings.token = "s3cret-t0ken";
  StartServer(settings);
  // The four ways to fail are no token, a wrong one in the query, one that lacks its last
  // character, and the right one under another authorization scheme. The third would pass a
  // comparison that stops at the shorter length.
  for (const std::string& request :
       {Get("/?url=a.example"), Get("/?url=a.example&token=wrong"),
        Get("/?url=a.example", "Authorization: Bearer s3cret-t0ke\r\n"),
        Get("/?url=a.example", "Authorization: Basic s3cret-t0ken\r\n")}) {
    SCOPED_TRACE(request);
    auto answer = SendAsync(port_, request);
    ASSERT_TRUE(RunUntil([&] { return Ready(answer); }, 15000));
    ExpectEmptyAnswer(answer.get(), 401, "");
  }
  EXPECT_TRUE(host_.queued.empty());
  // A request refused for its token is logged without the address it asked for.
  EXPECT_TRUE(Logged("refused client=127.0.0.1 method=GET reason=token address="));
  ExpectThumbnailAnswer(Exchange(Get("/?url=b.example&token=s3cret-t0ken")), "b.example");
  ExpectThumbnailAnswer(Exchange(Get("/?url=c.example", "Authorization: Bearer s3cret-t0ken\r\n")),
                        "c.example");
  // Looks for the first part of the token only, so the shortened one sent above would be found as
  // well. The accepted requests are in the log too by now, including the one with the token in its
  // query.
  for (const auto& line : log_.lines()) {
    EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
  }
}

// Bound to one address, the service is not reached at any other.
TEST_F(HttpServiceTest, BoundToOneAddressNothingListensOnTheOthers) {
  StartServer(Quick());
  ExpectThumbnailAnswer(Exchange(Get("/?url=a.example")), "a.example");
  // Nothing listens there, so the system turns the connection down by itself and the answer can be
  // taken without turning the main loop.
  EXPECT_EQ(SendAsync(port_, Get("/?url=b.example"), "127.0.0.2").get(), "<refused>");
  EXPECT_EQ(SendAsync(port_, Get("/?url=b.example"), "::1").get(), "<refused>");
  EXPECT_TRUE(host_.queued.size() == 1);
}

TEST_F(HttpServiceTest, GatewayTimeoutWhenNoCaptureComesInTime) {
  // With -1 the host never finishes a capture, so the request uses up all its rounds. The last
  // step logged is 20, the number of rounds in Quick, and the answer is then 504.
  host_.captureAfterReads = -1;
  host_.readyAfterReads = 1000;
  StartServer();
  auto answer = SendAsync(port_, Get("/?url=http://never.example/"));
  ASSERT_TRUE(RunUntil([&] { return Ready(answer); }, 15000));
  ExpectEmptyAnswer(answer.get(), 504, "never.example");
  EXPECT_EQ(host_.queued, std::vector<std::string>{"http://never.example/"});
  EXPECT_TRUE(LogHas("NextStep: 20 => http://never.example/"));
}

TEST_F(HttpServiceTest, WhatWentWrongIsTheStatus) {
  host_.unloadable["http://down.example/"] = "Could not connect: Connection refused";
  StartServer();
  auto down = SendAsync(port_, Get("/?url=http://down.example/"));
  ASSERT_TRUE(RunUntil([&] { return Ready(down); }, 15000));
  // A page that cannot be loaded gives 502 with an empty body: the reason, here a refused
  // connection, must not reach the client.
  ExpectEmptyAnswer(down.get(), 502, "refused");
  // An error in making the picture is reported differently from a page that does not load: the
  // status is 500 and the message is the body. As that is sent as HTML, its angle brackets must
  // come back escaped.
  host_.captureError = "Lanczos <3> not found";
  const HttpReply failed = Exchange(Get("/?url=http://fine.example/"));
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(failed.Header("content-type"), "text/html");
  EXPECT_EQ(failed.body, "Lanczos &lt;3&gt; not found");
}

TEST_F(HttpServiceTest, SimultaneousRequestsEachGetTheirOwnCapture) {
  // Keeps each request waiting for a few rounds, so that the three are in line together and not
  // served one by one as they come.
  host_.captureAfterReads = 3;
  StartServer();
  std::vector<std::string> urls = {"http://one.example/", "http://two.example/",
                                   "http://three.example/"};
  std::vector<std::future<std::string>> answers;
  for (const auto& url : urls) answers.push_back(SendAsync(port_, Get("/?url=" + url)));
  ASSERT_TRUE(RunUntil(
      [&] {
        for (const auto& a : answers) {
          if (!Ready(a)) return false;
        }
        return true;
      },
      15000));
  // answers and urls were filled in the same order, so index i stands for the same request in
  // both. A capture handed to the wrong client would show in the body, which is made from the
  // address.
  for (std::size_t i = 0; i < urls.size(); ++i) {
    SCOPED_TRACE(urls[i]);
    ExpectThumbnailAnswer(ParseReply(answers[i].get()), urls[i]);
  }
  EXPECT_EQ(host_.queued.size(), 3u);
}

TEST_F(HttpServiceTest, EncodingFailureIsAnInternalServerError) {
  host_.encodeError = "JPEG <encoder> failed";
  StartServer();
  const HttpReply reply = Exchange(Get("/?url=e.example"));
  EXPECT_EQ(reply.statusLine, "HTTP/1.1 500 Internal Server Error");
  EXPECT_EQ(reply.Header("content-type"), "text/html");
  // Like other errors in making the picture, this one is told to the client, with its angle
  // brackets escaped.
  EXPECT_EQ(reply.body, "JPEG &lt;encoder&gt; failed");
  // The line was released: the next request is served.
  host_.encodeError.reset();
  ExpectThumbnailAnswer(Exchange(Get("/?url=f.example")), "f.example");
}

// The request is not waited for once its client has gone; its address stays
// with the host, which is told through the probe that nobody wants it.
TEST_F(HttpServiceTest, AClientThatLeavesDuringItsWaitIsNotWaitedFor) {
  host_.captureAfterReads = -1;
  HttpService::Tuning settings = Quick();
  // With so many rounds, and a host that never finishes, the client's leaving is the only thing
  // that can end this wait.
  settings.timings.rounds = 1000000;
  StartServer(settings);
  {
    // Lives in its own block, because the socket closes at the closing brace and that is how the
    // client leaves.
    ClientSocket quitter("127.0.0.1", port_);
    ASSERT_TRUE(quitter.Send(Get("/?url=http://gone.example/")));
    ASSERT_TRUE(RunUntil([&] { return !host_.queued.empty(); }));
    // The host received a probe together with the address. It must say false as long as the client
    // is connected.
    ASSERT_EQ(host_.goneChecks.size(), 1u);
    ASSERT_TRUE(host_.goneChecks[0]);
    EXPECT_FALSE(host_.goneChecks[0]());
  }
  ASSERT_TRUE(RunUntil([&] { return server_->requestsInLine() == 0; }, 15000));
  // Asked again after the service has dropped the request: the probe must still work then, since
  // the host keeps it longer than the request lives.
  EXPECT_TRUE(host_.goneChecks[0]());
  // The address must be given back to the host exactly once, neither forgotten nor released twice.
  EXPECT_EQ(std::count(host_.calls.begin(), host_.calls.end(), "Release(http://gone.example/)"), 1);
  host_.captureAfterReads = 1;
  ExpectThumbnailAnswer(Exchange(Get("/?url=http://next.example/")), "http://next.example/");
}

// A request whose client closed while it waited its turn never reaches the
// host: its address is not queued, and the requests after it are served.
TEST_F(HttpServiceTest, ARequestClosedBeforeItsTurnIsNeverQueued) {
  host_.captureAfterReads = -1;
  HttpService::Tuning settings = Quick();
  settings.timings.rounds = 1000000;
  StartServer(settings);
  auto first = SendAsync(port_, Get("/?url=http://first.example/"));
  // Both conditions are needed: the first request must be in line and already with the host, so
  // that the next one can only wait behind it.
  ASSERT_TRUE(RunUntil([&] { return server_->requestsInLine() == 1 && !host_.queued.empty(); }));
  {
    ClientSocket quitter("127.0.0.1", port_);
    ASSERT_TRUE(quitter.Send(Get("/?url=http://closed.example/")));
    // The second request has to be in line before its client closes; otherwise the test would show
    // only a connection that ended early. It is not yet with the host, as the first still has the
    // turn.
    ASSERT_TRUE(RunUntil([&] { return server_->requestsInLine() == 2; }));
  }
  // Lets the first capture finish, which passes the turn on to the request whose client is gone.
  // That one has to be skipped without reaching the host.
  host_.captureAfterReads = 0;
  ASSERT_TRUE(RunUntil([&] { return Ready(first); }, 15000));
  ExpectThumbnailAnswer(ParseReply(first.get()), "http://first.example/");
  host_.captureAfterReads = 1;
  ExpectThumbnailAnswer(Exchange(Get("/?url=http://third.example/")), "http://third.example/");
  EXPECT_EQ(host_.queued,
            (std::vector<std::string>{"http://first.example/", "http://third.example/"}));
}

TEST_F(HttpServiceTest, StopEndsWaitingRequestsAtOnce) {
  StartServer(Patient());
  auto first = SendAsync(port_, Get("/?url=http://w1.example/"));
  auto second = SendAsync(port_, Get("/?url=http://w2.example/"));
  // Both requests must have arrived before Stop, or the later one would find no service to answer
  // it.
  ASSERT_TRUE(RunUntil([&] { return server_->requestsInLine() == 2; }));
  const int port = port_;
  server_->Stop();
  EXPECT_FALSE(server_->active());
  // Each gets its answer at once, not after its waits: 503, the service is
  // stopping.
  for (auto* answer : {&first, &second}) {
    ASSERT_TRUE(RunUntil([&] { return Ready(*answer); }, 15000));
    ExpectEmptyAnswer(answer->get(), 503, "example");
  }
  EXPECT_EQ(ClientSocket("127.0.0.1", port).fd(), -1) << "still listening";
  // Stopping a stopped service must do no harm, and it must start again without the host being set
  // anew.
  server_->Stop();
  server_->Start(0);
  EXPECT_TRUE(server_->active());
}

TEST_F(HttpServiceTest, APortInUseFailsWithTheSystemsMessage) {
  // The test takes a port itself with a plain socket. The port in the address is left at zero, so
  // the system chooses one and getsockname then tells which.
  const int taken = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(taken, 1), 0);
  socklen_t length = sizeof address;
  getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length);

  HttpService server(Quick(), std::make_unique<PartsWording>());
  server.setHost(&host_);
  try {
    server.Start(ntohs(address.sin_port));
    ADD_FAILURE() << "started on a port in use";
  } catch (const Error& error) {
    // g_strerror gives the message in the language of the environment, so the check holds whatever
    // the locale is.
    EXPECT_NE(std::string(error.what()).find(g_strerror(EADDRINUSE)), std::string::npos)
        << error.what();
  }
  // A failed Start must leave the service off, not half started.
  EXPECT_FALSE(server.active());
  close(taken);
}

TEST_F(HttpServiceTest, ListensOnIPv6) {
  HttpService::Tuning settings = Quick();
  settings.bindAddress = "::1";
  // Set up by hand instead of through StartServer, because an error from Start has to be caught
  // here: a machine without IPv6 skips the test and does not fail it.
  server_ = std::make_unique<HttpService>(settings, std::make_unique<PartsWording>());
  server_->setHost(&host_);
  try {
    server_->Start(0);
  } catch (const Error& error) {
    GTEST_SKIP() << "no IPv6 loopback here: " << error.what();
  }
  port_ = server_->port();
  ExpectThumbnailAnswer(Exchange(Get("/?url=six.example"), "::1"), "six.example");
  EXPECT_TRUE(LogHas("Request: ::1 => : GET; six.example"));
}

// Requests beyond the limits get a clear status and leave a waiting request
// alone.
TEST_F(HttpServiceTest, LimitsAnswerWithClearStatusesAndSpareTheRequestBeingServed) {
  // The served request has to outlast all the cases below: 60 reads in rounds of 20 ms are about
  // 1.2 seconds, and 1000 rounds leave ample room for that. It waits well past the 300 ms request
  // timeout without being cut off, because that timeout is for a request still coming in and not
  // for one in line.
  HttpService::Tuning settings = Quick();
  settings.timings.roundMs = 20;
  settings.timings.rounds = 1000;
  settings.limits.bodyBytes = 100;
  settings.limits.requestTimeoutMs = 300;
  host_.captureAfterReads = 60;
  StartServer(settings);
  auto served = SendAsync(port_, Get("/?url=http://served.example/"));
  ASSERT_TRUE(RunUntil([&] { return !host_.queued.empty(); }));

  // 1100 tiny header lines, under 9 kB in all, test the number of lines. The 2000 longer ones have
  // 35 bytes each, so 70,000 bytes together, and test the memory.
  std::string manyHeaders;
  for (int i = 0; i < 1100; ++i) manyHeaders += "X: " + std::to_string(i) + "\r\n";
  std::string longHeaders;
  for (int i = 0; i < 2000; ++i) longHeaders += "X-Filler-Header: 0123456789abcdef\r\n";
  // The body limit is 100 bytes. The first row declares 101, so its header alone gives it away;
  // the second declares no length, and its chunk of hexadecimal 80, or 128 bytes, has to be
  // noticed while it is read.
  const struct {
    const char* what;
    std::string request;
    int status;
  } cases[] = {
      {"declared body too large",
       "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 101\r\n\r\n" + std::string(101, 'u'), 413},
      {"chunked body too large",
       "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n80\r\n" +
           std::string(128, 'u') + "\r\n0\r\n\r\n",
       413},
      {"too many header lines", Get("/?url=x", manyHeaders), 431},
      {"headers beyond the memory per connection", Get("/?url=x", longHeaders), 431},
      {"100 kB target", Get("/?url=" + std::string(100 * 1024, 'a')), 414},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const HttpReply reply = Exchange(c.request);
    EXPECT_EQ(reply.status, c.status) << reply.statusLine;
  }
  {
    SCOPED_TRACE("a request trickling in");
    auto slow = testing::TrickleAsync(
        port_, Get("/?url=slow.example", "X-Pad: " + std::string(200, 'p') + "\r\n"), 20);
    ASSERT_TRUE(RunUntil([&] { return Ready(slow); }, 15000));
    EXPECT_EQ(ParseReply(slow.get()).status, 408);
  }
  // Has to come straight after the cases: it shows that the first request was still waiting while
  // all the others were turned away.
  EXPECT_FALSE(Ready(served)) << "the waiting request was disturbed";
  ASSERT_TRUE(RunUntil([&] { return Ready(served); }, 15000));
  ExpectThumbnailAnswer(ParseReply(served.get()), "http://served.example/");
  EXPECT_EQ(host_.queued, std::vector<std::string>{"http://served.example/"});
}

TEST_F(HttpServiceTest, TooManyConnectionsOrWaitingRequestsAreUnavailable) {
  HttpService::Tuning settings = Patient();
  settings.limits.connections = 3;
  settings.limits.waitingRequests = 1;
  StartServer(settings);
  auto waiting = SendAsync(port_, Get("/?url=first.example"));
  ASSERT_TRUE(RunUntil([&] { return server_->requestsInLine() == 1; }));
  // Only two connections are open here, below the limit of three. The 503 comes from the line,
  // which has room for a single waiting request.
  EXPECT_EQ(Exchange(Get("/?url=second.example")).status, 503);

  // These two send nothing, but with the waiting request they fill the three connections. The next
  // request is then refused for its connection, not for its place in line.
  ClientSocket idle1("127.0.0.1", port_);
  ClientSocket idle2("127.0.0.1", port_);
  ASSERT_GE(idle2.fd(), 0);
  const HttpReply crowded = Exchange(Get("/?url=third.example"));
  EXPECT_EQ(crowded.status, 503);
  EXPECT_EQ(host_.queued, std::vector<std::string>{"first.example"});
  server_->Stop();
  ASSERT_TRUE(RunUntil([&] { return Ready(waiting); }, 5000));
}

// Lets the service accept what is waiting, so the client's connects never
// wait for a full backlog.
void PumpMainLoop() {
  // FALSE means that an iteration does not block, so the loop ends as soon as nothing more is
  // ready. The null context is the default one.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// Whatever a flood of connections does, the service accepts again once it is
// below its limits: past the hard limit the daemon stops watching its
// listening socket and must be run again to take it back.
TEST_F(HttpServiceTest, AcceptsAgainAfterAFloodOfIdleConnectionsIsCutOff) {
  HttpService::Tuning settings = Quick();
  settings.limits.requestTimeoutMs = 300;
  StartServer(settings);
  // Ten more than the hard limit, so some connections must find the service full.
  const unsigned flood = settings.limits.hardConnections + 10;
  // Owning the sockets here keeps them all open until clear() is called below.
  std::vector<std::unique_ptr<ClientSocket>> held;
  for (unsigned i = 0; i < flood; ++i) {
    held.push_back(std::make_unique<ClientSocket>("127.0.0.1", port_));
    ASSERT_GE(held.back()->fd(), 0) << "connection " << i;
    PumpMainLoop();
  }
  // Held past the request timeout, long enough for the ones waiting beyond
  // the limit to be accepted and cut off in their turn.
  testing::RunFor(settings.limits.requestTimeoutMs * 6);
  // The client's ends of the flood are still open at this point, so the service must have freed
  // the places by its own timeout.
  ExpectThumbnailAnswer(Exchange(Get("/?url=after-held.example")), "after-held.example");
  held.clear();
  testing::RunFor(100);
  ExpectThumbnailAnswer(Exchange(Get("/?url=after-closed.example")), "after-closed.example");
}

TEST_F(HttpServiceTest, AcceptsAgainAfterConnectionsComeAndGoAtTheLimit) {
  StartServer();
  // One more than the default hard limit, which applies here because Quick leaves the limits
  // alone.
  const unsigned atLimit = ServerLimits{}.hardConnections + 1;
  for (int round = 0; round < 5; ++round) {
    // Goes out of scope at the end of each round and closes all its connections together, just
    // after the limit was passed.
    std::vector<std::unique_ptr<ClientSocket>> burst;
    for (unsigned i = 0; i < atLimit; ++i) {
      burst.push_back(std::make_unique<ClientSocket>("127.0.0.1", port_));
      ASSERT_GE(burst.back()->fd(), 0) << "round " << round << ", connection " << i;
      PumpMainLoop();
    }
    testing::RunFor(50);
  }
  ExpectThumbnailAnswer(Exchange(Get("/?url=after-bursts.example")), "after-bursts.example");
}

TEST_F(HttpServiceTest, ABadOptionIsRefusedNamingItAndNothingIsQueued) {
  StartServer();
  // The rows cover text that is not a number, a number out of range, an unknown format and a
  // negative value. In contrast to a refused address, the answer has a plain text body that names
  // the parameter.
  const struct {
    std::string target;
    std::string named;
  } cases[] = {
      {"/?url=http://a.example/&width=abc", "width"},
      {"/?url=http://a.example/&thumb_width=9000", "thumb_width"},
      {"/?url=http://a.example/&format=tiff", "format"},
      {"/?url=http://a.example/&delay=-1", "delay"},
  };
  for (const auto& c : cases) {
    const HttpReply reply = Exchange(Get(c.target));
    EXPECT_EQ(reply.status, 400) << c.target;
    EXPECT_EQ(reply.Header("content-type"), "text/plain") << c.target;
    EXPECT_NE(reply.body.find("parameter " + c.named + ":"), std::string::npos) << reply.body;
  }
  EXPECT_TRUE(host_.queued.empty());
}

TEST_F(HttpServiceTest, TheOptionsReachTheHostAndTheAnswerHasTheirType) {
  StartServer();
  const std::string url = "http://a.example/";
  const HttpReply png = Exchange(Get("/?url=" + url +
                                     "&width=1024&height=768&thumb_width=200&thumb_height=0"
                                     "&format=png&_=987"));
  EXPECT_EQ(png.status, 200);
  EXPECT_EQ(png.Header("content-type"), "image/png");
  const HttpReply plain = Exchange(Get("/?url=" + url));
  EXPECT_EQ(plain.Header("content-type"), "image/jpeg");
  const std::string form = "url=http://a.example/&format=webp";
  const HttpReply webp = Exchange(
      "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\n"
      "Content-Type: application/x-www-form-urlencoded\r\n"
      "Content-Length: " +
      std::to_string(form.size()) + "\r\n\r\n" + form);
  ASSERT_EQ(host_.options.size(), 3u);
  // The canonical text holds the options alone: the address and the "_" parameter are left out,
  // while a height of 0 that was given is kept.
  EXPECT_EQ(host_.options[0].CanonicalText(),
            "width=1024&height=768&thumb_width=200&thumb_height=0&format=png");
  EXPECT_TRUE(host_.options[1].empty());
  // For a form post the options are read from the body along with the address.
  EXPECT_EQ(webp.Header("content-type"), "image/webp");
}

TEST_F(HttpServiceTest, AThumbnailSaysThePagesOwnStatusAndFinalAddress) {
  host_.pageStatus = 404;
  StartServer();
  const HttpReply reply = Exchange(Get("/?url=http://a.example/missing"));
  // The status of the answer is about the thumbnail, and a picture of an error page is still a
  // good thumbnail. The page's own 404 goes into a header of its own.
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.Header("x-page-status"), "404");
  EXPECT_EQ(reply.Header("x-page-address"), "http://a.example/missing#final");
}

TEST_F(HttpServiceTest, ARequestWithoutAnAddressIsABadRequestAndLoadsNothing) {
  StartServer();
  // An address that is missing, that is empty, or that has only options beside it is treated
  // alike. "/healthz" is here because the health check answers to its exact path, not to whatever
  // begins with it.
  for (const std::string target : {"/", "/favicon.ico", "/?url=", "/?width=640", "/healthz"}) {
    const HttpReply reply = Exchange(Get(target));
    EXPECT_EQ(reply.status, 400) << target;
    EXPECT_EQ(reply.Header("content-type"), "text/plain") << target;
    EXPECT_NE(reply.body.find("url"), std::string::npos) << target;
  }
  EXPECT_TRUE(host_.calls.empty());
}

TEST_F(HttpServiceTest, HealthAndMetricsAnswerWhileACaptureWaitsAndStartNone) {
  host_.captureAfterReads = -1;
  // These two numbers come back as "views" and "busy" in the health answer, and the busy one in
  // the metrics too. The count of waiting requests comes from the service's own line.
  host_.load = {1, 1};
  StartServer(Patient());
  auto waiting = SendAsync(port_, Get("/?url=http://slow.example/"));
  ASSERT_TRUE(RunUntil([&] { return !host_.queued.empty(); }, 15000));
  const std::vector<std::string> before = host_.calls;

  const HttpReply health = Exchange(Get("/health"));
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(health.Header("content-type"), "application/json");
  EXPECT_EQ(health.body, "{\"status\":\"ok\",\"waiting\":1,\"views\":1,\"busy\":1}\n");
  const HttpReply metrics = Exchange(Get("/metrics?x=1"));
  EXPECT_EQ(metrics.status, 200);
  EXPECT_EQ(metrics.Header("content-type").rfind("text/plain", 0), 0u);
  EXPECT_NE(metrics.body.find("vistrel_requests_waiting 1\n"), std::string::npos) << metrics.body;
  EXPECT_NE(metrics.body.find("vistrel_views_busy 1\n"), std::string::npos) << metrics.body;
  // The probes themselves are not counted, and the capture is not answered.
  EXPECT_EQ(metrics.body.find("vistrel_requests_total{status=\"200\"}"), std::string::npos)
      << metrics.body;

  // Only the looks at how the host stands came in between.
  std::vector<std::string> after = host_.calls;
  after.erase(std::remove(after.begin(), after.end(), "CurrentLoad"), after.end());
  EXPECT_EQ(after, before);
  EXPECT_EQ(host_.queued, std::vector<std::string>{"http://slow.example/"});
  EXPECT_FALSE(Ready(waiting));
  // With these settings the request would be held for ten minutes. Stop answers it, so its client
  // is finished before the test ends.
  server_->Stop();
  EXPECT_TRUE(RunUntil([&] { return Ready(waiting); }, 15000));
}

TEST_F(HttpServiceTest, MetricsCountTheAnswersByStatusAndTheCapturesTimes) {
  host_.unloadable["http://down.example/"] = "refused";
  StartServer();
  Exchange(Get("/?url=http://a.example/"));
  Exchange(Get("/?url=http://b.example/"));
  Exchange(Get("/?url=http://down.example/"));
  Exchange(Get("/?url=http://a.example/&width=1"));
  // The two good pages count as 200, the one that does not load as 502, and the width of 1 as a
  // refused option with 400. Only the two finished captures are timed, and the "+Inf" bucket
  // equals the count because the buckets of a histogram add up.
  const HttpReply metrics = Exchange(Get("/metrics"));
  EXPECT_NE(metrics.body.find("vistrel_requests_total{status=\"200\"} 2\n"), std::string::npos)
      << metrics.body;
  EXPECT_NE(metrics.body.find("vistrel_requests_total{status=\"502\"} 1\n"), std::string::npos);
  EXPECT_NE(metrics.body.find("vistrel_requests_total{status=\"400\"} 1\n"), std::string::npos);
  EXPECT_NE(metrics.body.find("vistrel_capture_seconds_count 2\n"), std::string::npos);
  EXPECT_NE(metrics.body.find("vistrel_capture_seconds_bucket{le=\"+Inf\"} 2\n"),
            std::string::npos);
}

TEST_F(HttpServiceTest, TheLogSaysWhereTheServiceListensAtLevelOne) {
  // Has to exist before the service starts, since the line is written during Start. It captures at
  // level 1, beside the fixture's own capture at level 5.
  LogCapture levelOne(1);
  StartServer();
  const std::string line = "HTTP service listening on 127.0.0.1, port " + std::to_string(port_);
  EXPECT_NE(std::find(levelOne.lines().begin(), levelOne.lines().end(), line),
            levelOne.lines().end());
}

}  // namespace
}  // namespace vistrel

namespace vistrel {
namespace {

// A capture that has to wait for the test: the host finishes none until the
// test sets captureAfterReads, and the service's waits outlast the test.
HttpService::Tuning Holding() {
  // The waits between looks stay at one millisecond, so a held request is answered soon after the
  // test lets the host finish, which Patient would not allow. A million such rounds take over a
  // quarter of an hour.
  HttpService::Tuning settings = Quick();
  settings.timings.rounds = 1000000;
  return settings;
}

TEST_F(HttpServiceTest, HealthSaysWhetherNewCapturesAreTaken) {
  StartServer();
  const HttpReply up = Exchange(Get("/health"));
  EXPECT_EQ(up.status, 200);
  EXPECT_NE(up.body.find("\"status\":\"ok\""), std::string::npos) << up.body;
  // A query does not make it a capture request.
  EXPECT_EQ(Exchange(Get("/health?url=http://h.example/")).status, 200);
  EXPECT_TRUE(host_.queued.empty());
  server_->BeginDrain();
  // The service still answers while it drains, but with 503, so that whoever asks can tell it
  // takes no new captures.
  const HttpReply down = Exchange(Get("/health"));
  EXPECT_EQ(down.status, 503);
  EXPECT_NE(down.body.find("\"status\":\"stopping\""), std::string::npos) << down.body;
  // A stop and a new start take requests again.
  server_->Stop();
  server_->Start(0);
  // Start(0) may be given another port than the first time, so the old number must not be used any
  // more.
  port_ = server_->port();
  EXPECT_FALSE(server_->draining());
  EXPECT_EQ(Exchange(Get("/health")).status, 200);
}

TEST_F(HttpServiceTest, DrainingAnswersWhatItHoldsAndRefusesNewCapturesAtOnce) {
  host_.captureAfterReads = -1;
  StartServer(Holding());
  auto held = SendAsync(port_, Get("/?url=http://held.example/"));
  ASSERT_TRUE(RunUntil([&] { return server_->requestsInLine() == 1 && !host_.queued.empty(); }));
  server_->BeginDrain();
  EXPECT_TRUE(server_->draining());
  // Draining is not stopping: the service keeps listening, so that new requests get a 503 and not
  // a refused connection.
  EXPECT_TRUE(server_->active());
  // Answered while the held request still waits, so not after any wait.
  auto refused = SendAsync(port_, Get("/?url=http://new.example/"));
  ASSERT_TRUE(RunUntil([&] { return Ready(refused); }, 15000));
  ExpectEmptyAnswer(refused.get(), 503, "new.example");
  EXPECT_FALSE(Ready(held));
  EXPECT_EQ(host_.queued, std::vector<std::string>{"http://held.example/"});
  // Releases the held request, which must still get its full picture although the drain had begun
  // before it was finished.
  host_.captureAfterReads = 0;
  ASSERT_TRUE(RunUntil([&] { return Ready(held); }, 15000));
  ExpectThumbnailAnswer(ParseReply(held.get()), "http://held.example/");
}

TEST_F(HttpServiceTest, TheDrainEndsWhenTheLastHeldRequestIsAnswered) {
  host_.captureAfterReads = -1;
  StartServer(Holding());
  auto held = SendAsync(port_, Get("/?url=http://last.example/"));
  ASSERT_TRUE(RunUntil([&] { return server_->requestsInLine() == 1; }));
  ServiceDrain drain(*server_, std::chrono::seconds(600));
  bool done = false;
  drain.Begin([&] { done = true; });
  // Looks again and again while the request waits, and never ends the drain.
  RunUntil([] { return false; }, 500);
  EXPECT_FALSE(done);
  EXPECT_TRUE(server_->draining());
  host_.captureAfterReads = 0;
  ASSERT_TRUE(RunUntil([&] { return done; }, 15000));
  // The drain may report its end before the client has read the whole answer, so the answer is
  // waited for separately.
  ASSERT_TRUE(RunUntil([&] { return Ready(held); }, 15000));
  ExpectThumbnailAnswer(ParseReply(held.get()), "http://last.example/");
}

TEST_F(HttpServiceTest, TheDrainEndsAtItsLimitWhatEverStillWaits) {
  host_.captureAfterReads = -1;
  StartServer(Holding());
  auto held = SendAsync(port_, Get("/?url=http://stuck.example/"));
  ASSERT_TRUE(RunUntil([&] { return server_->requestsInLine() == 1; }));
  // The host never finishes this capture, so only the limit of one second can end the drain.
  ServiceDrain drain(*server_, std::chrono::seconds(1));
  bool done = false;
  const auto began = std::chrono::steady_clock::now();
  drain.Begin([&] { done = true; });
  ASSERT_TRUE(RunUntil([&] { return done; }, 15000));
  EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::seconds(1));
  // Reaching the limit ends the waiting but not the request. It stays in line until the caller
  // stops the service.
  EXPECT_EQ(server_->requestsInLine(), 1u);
  // What still waits ends with the service, as at any stop.
  server_->Stop();
  ASSERT_TRUE(RunUntil([&] { return Ready(held); }, 15000));
  ExpectEmptyAnswer(held.get(), 503, "stuck.example");
}

TEST_F(HttpServiceTest, NoDrainWhenTheServiceIsOffOrTheLimitIsZero) {
  // The first pass stops the service and gives the drain a long limit; the second leaves it
  // running with a limit of zero. Either way there is nothing to wait for, yet the callback must
  // still come, or whoever waits for it would hang.
  for (const bool on : {false, true}) {
    SCOPED_TRACE(on ? "limit 0" : "service off");
    host_.captureAfterReads = -1;
    StartServer(Holding());
    auto held = SendAsync(port_, Get("/?url=http://any.example/"));
    ASSERT_TRUE(RunUntil([&] { return server_->requestsInLine() == 1; }));
    if (!on) server_->Stop();
    ServiceDrain drain(*server_, std::chrono::seconds(on ? 0 : 600));
    bool done = false;
    drain.Begin([&] { done = true; });
    ASSERT_TRUE(RunUntil([&] { return done; }, 15000));
    EXPECT_FALSE(server_->draining());
    // Destroying the service must end what is still in line, as Stop does. In the second pass this
    // is the only thing that answers the held request.
    server_.reset();
    ASSERT_TRUE(RunUntil([&] { return Ready(held); }, 15000));
  }
}

}  // namespace
}  // namespace vistrel

#include "server/HttpService.h"

#include <arpa/inet.h>
#include <gio/gio.h>
#include <glib-unix.h>
#include <glib.h>
#include <ifaddrs.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/Error.h"
#include "base/ErrorGuard.h"
#include "base/GObjectPtr.h"
#include "base/Log.h"
#include "base/MainLoopTimeout.h"
#include "server/AddressPolicy.h"
#include "server/AnswerCache.h"
#include "server/FormData.h"
#include "server/RequestOptions.h"
#include "server/ServiceMetrics.h"
#include "server/ServiceToken.h"
#include "server/SideBySideRequests.h"
#include "server/WebAddress.h"

// The daemon runs without threads of its own, driven from the GLib main loop
// through its epoll descriptor: a request then touches the queue, the images
// and the log directly, with no hand-over between threads, and a waiting
// request is a suspended connection whose waits are main-loop timeouts.

namespace vistrel {

namespace {

constexpr int kListenBacklog = 128;

struct DaemonStop {
  void operator()(MHD_Daemon* daemon) const { MHD_stop_daemon(daemon); }
};
using DaemonPtr = std::unique_ptr<MHD_Daemon, DaemonStop>;

struct ResponseDestroy {
  void operator()(MHD_Response* response) const { MHD_destroy_response(response); }
};
using ResponsePtr = std::unique_ptr<MHD_Response, ResponseDestroy>;

// A GLib source id that is removed with its owner.
class SourceId {
 public:
  SourceId() = default;
  ~SourceId() { reset(); }
  SourceId(const SourceId&) = delete;
  SourceId& operator=(const SourceId&) = delete;
  void reset(guint id = 0) {
    if (id_ != 0) g_source_remove(id_);
    id_ = id;
  }

 private:
  guint id_ = 0;
};

// A socket descriptor that is closed unless it is handed on.
class SocketFd {
 public:
  explicit SocketFd(int fd) : fd_(fd) {}
  ~SocketFd() {
    if (fd_ >= 0) close(fd_);
  }
  SocketFd(const SocketFd&) = delete;
  SocketFd& operator=(const SocketFd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

std::string SystemMessage(int error) { return g_strerror(error); }

[[noreturn]] void ThrowBindError(int port, int error) {
  throw PortBindError(port, SystemMessage(error));
}

// Makes the listening socket ourselves: the bind error then carries the
// system's own message, and dual-stack listening does not depend on how the
// daemon was built.
int ListenSocket(const std::string& address, int port) {
  sockaddr_storage storage{};
  socklen_t length = 0;
  int family = AF_INET6;
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
  auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
  if (address.empty()) {
    v6->sin6_family = AF_INET6;
    v6->sin6_addr = in6addr_any;
    v6->sin6_port = htons(static_cast<uint16_t>(port));
    length = sizeof(sockaddr_in6);
  } else if (inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<uint16_t>(port));
    length = sizeof(sockaddr_in6);
  } else if (inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
    family = AF_INET;
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<uint16_t>(port));
    length = sizeof(sockaddr_in);
  } else {
    throw Error("Not a numeric IP address: " + address);
  }

  int made = socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (made < 0 && address.empty() && errno == EAFNOSUPPORT) {
    // A system without IPv6 still gets its IPv4 listener.
    storage = {};
    v4->sin_family = AF_INET;
    v4->sin_addr.s_addr = htonl(INADDR_ANY);
    v4->sin_port = htons(static_cast<uint16_t>(port));
    length = sizeof(sockaddr_in);
    family = AF_INET;
    made = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  }
  SocketFd fd(made);
  if (fd.get() < 0) ThrowBindError(port, errno);
  const int on = 1;
  const int off = 0;
  // A restarted program must not wait for the old connections' TIME_WAIT;
  // this never lets two listeners share the port.
  setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (family == AF_INET6 && address.empty()) {
    setsockopt(fd.get(), IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
  }
  if (bind(fd.get(), reinterpret_cast<sockaddr*>(&storage), length) != 0) {
    ThrowBindError(port, errno);
  }
  if (listen(fd.get(), kListenBacklog) != 0) ThrowBindError(port, errno);
  return fd.release();
}

struct InterfaceAddressesFree {
  void operator()(ifaddrs* list) const { freeifaddrs(list); }
};

// The hosts under which a client on this machine could reach the service:
// the addresses of its interfaces and its name.
std::vector<std::string> OwnHosts() {
  std::vector<std::string> hosts{g_get_host_name()};
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return hosts;
  std::unique_ptr<ifaddrs, InterfaceAddressesFree> owned(list);
  for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    if (!entry->ifa_addr) continue;
    char text[INET6_ADDRSTRLEN] = {};
    if (entry->ifa_addr->sa_family == AF_INET) {
      inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr, text,
                sizeof text);
    } else if (entry->ifa_addr->sa_family == AF_INET6) {
      inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr)->sin6_addr, text,
                sizeof text);
    } else {
      continue;
    }
    hosts.emplace_back(text);
  }
  return hosts;
}

std::string ClientAddress(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (!info || !info->client_addr) return {};
  char text[INET6_ADDRSTRLEN] = {};
  const sockaddr* address = info->client_addr;
  if (address->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
  } else if (address->sa_family == AF_INET6) {
    const in6_addr& a6 = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
    if (IN6_IS_ADDR_V4MAPPED(&a6)) {
      // A dual-stack listener sees IPv4 peers as ::ffff:a.b.c.d.
      inet_ntop(AF_INET, &a6.s6_addr[12], text, sizeof text);
    } else {
      inet_ntop(AF_INET6, &a6, text, sizeof text);
    }
  }
  return text;
}

std::string Header(MHD_Connection* connection, const char* name) {
  const char* value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
  return value ? value : "";
}

std::string Upper(std::string text) {
  for (char& c : text) c = g_ascii_toupper(c);
  return text;
}

// A refused address is whatever a peer sent: it is cut short and its control
// characters are masked, so it stays one readable line of the log.
std::string Shortened(const std::string& text) {
  constexpr std::size_t kMost = 80;
  std::string out = text.size() <= kMost ? text : text.substr(0, kMost) + "...";
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return out;
}

std::string EscapeHtml(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

const std::string& ServerHeader() {
  static const std::string text = std::string("Vistrel libmicrohttpd/") + MHD_get_version();
  return text;
}

ssize_t NoBody(void*, uint64_t, char*, size_t) { return MHD_CONTENT_READER_END_OF_STREAM; }

// A suspended connection is not watched by the daemon, so a client that has
// closed its end is seen only here: its socket reads as hung up.
bool PeerClosed(int fd) {
  if (fd < 0) return true;
  pollfd watched{fd, POLLRDHUP, 0};
  if (poll(&watched, 1, 0) < 0) return false;
  return (watched.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

const char* ContentTypeOf(const CaptureOptions& options) {
  switch (options.imageType.value_or(1)) {
    case 0:
      return "image/bmp";
    case 2:
      return "image/png";
    case 3:
      return "image/gif";
    case 4:
      return "image/webp";
    default:
      return "image/jpeg";
  }
}

// What the log says of where the service listens.
std::string ListenLine(const std::string& bindAddress, int port) {
  const std::string where = bindAddress.empty() ? "every IPv4 and IPv6 address" : bindAddress;
  return "HTTP service listening on " + where + ", port " + std::to_string(port);
}

// A header value carries no line break, whatever a page's address holds.
std::string HeaderValue(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return out;
}

void AddCommonHeaders(MHD_Response* response, const char* contentType) {
  MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
  MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, contentType);
  MHD_add_response_header(response, MHD_HTTP_HEADER_SERVER, ServerHeader().c_str());
}

// A kept answer says how long it may be kept and how old it is.
void AddCacheHeaders(MHD_Response* response, unsigned maxAge, std::optional<unsigned> age) {
  MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL,
                          ("max-age=" + std::to_string(maxAge)).c_str());
  MHD_add_response_header(response, MHD_HTTP_HEADER_AGE, std::to_string(age.value_or(0)).c_str());
}

// What besides the address shapes a request's picture.
std::string OptionsKey(const SnapshotRequest& request) { return request.options.CanonicalText(); }

}  // namespace

// The state of one connection. The service closes every connection after
// its answer, so this is also the state of its one request.
struct Connection {
  std::uint64_t id = 0;
  MHD_Connection* mhd = nullptr;
  int fd = -1;
  gint64 startedUs = 0;
  std::string target;  // the request target exactly as sent
  std::string method;  // upper case
  std::string body;
  bool begun = false;     // the handler has seen the headers
  bool complete = false;  // the whole request has been read
  bool answered = false;  // a response is queued
  bool suspended = false;
  bool cutOff = false;  // ended by the request timeout
  bool bodyTooLarge = false;
  const char* imageType = "image/jpeg";  // of the thumbnail it asked for
  std::optional<SnapshotAnswer> answer;
  // Refused after it was suspended, while its host was resolved.
  std::optional<unsigned> refusedStatus;
  bool awaitingLookup = false;
  // What the answer is kept under, and how old it was when it came from there.
  std::string answerKey;
  std::optional<unsigned> answerAge;
};

// A lookup of the name of a request's host, which ends with the service.
struct HostLookup {
  HttpService::Impl* service;
  std::uint64_t id;
  SnapshotRequest request;
};

struct HttpService::Impl {
  Impl(Tuning s, std::unique_ptr<const ServiceWording> w, AddressFence* f)
      : settings(std::move(s)),
        token(settings.token),
        wording(std::move(w)),
        fence(f),
        answers(settings.cacheSeconds, settings.cacheBytes) {
    settings.token.clear();
  }

  Tuning settings;
  ServiceToken token;
  std::unique_ptr<const ServiceWording> wording;
  AddressFence* fence;
  AnswerCache answers;
  SnapshotHost* host = nullptr;
  std::unique_ptr<RequestServing> line;
  DaemonPtr daemon;
  SourceId fdWatch;
  MainLoopTimeout runTimer;
  MainLoopTimeout sweepTimer;
  std::unordered_map<std::uint64_t, std::unique_ptr<Connection>> connections;
  std::uint64_t nextId = 1;
  bool stopping = false;
  // Before a stop: what is held is answered, new captures are refused, and
  // /health says so.
  bool draining = false;
  int listeningPort = 0;
  ServiceMetrics metrics;
  // Cancels the lookups of names still under way when the service stops.
  GObjectPtr<GCancellable> lookups;
  std::vector<std::string> ownHosts;

  void Start(int port);
  void Stop();
  void Run();
  void ScheduleRun() {
    runTimer.Start(0, [this] { Run(); });
  }
  void Reschedule();
  void ArmSweep();
  void Sweep();

  MHD_Result Handle(MHD_Connection* mhd, Connection& c, const char* method, const char* uploadData,
                    size_t* uploadSize);
  MHD_Result BeginRequest(MHD_Connection* mhd, Connection& c);
  MHD_Result EndRequest(MHD_Connection* mhd, Connection& c);
  // /health and /metrics; false for any other target.
  bool IsReport(const Connection& c) const;
  MHD_Result QueueReport(MHD_Connection* mhd, Connection& c);
  void Admit(Connection& c, SnapshotRequest request);
  void Resolved(std::uint64_t id, SnapshotRequest request, GList* addresses);
  void Refuse(Connection& c, const std::string& client, Refusal reason,
              const std::string& address = {});
  void Reply(std::uint64_t id, SnapshotAnswer answer);
  bool ClientGone(std::uint64_t id) const;

  MHD_Result QueueAnswer(MHD_Connection* mhd, Connection& c, const SnapshotAnswer& answer);
  MHD_Result QueueEmpty(MHD_Connection* mhd, Connection& c, unsigned status);
  MHD_Result QueueError(MHD_Connection* mhd, Connection& c, unsigned status,
                        const std::string& text);
  MHD_Result Queue(MHD_Connection* mhd, Connection& c, unsigned status, ResponsePtr response);

  static Connection* Of(MHD_Connection* mhd) {
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(mhd, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info ? static_cast<Connection*>(info->socket_context) : nullptr;
  }

  static void OnConnection(void* cls, MHD_Connection* mhd, void** socketContext,
                           MHD_ConnectionNotificationCode code);
  static void* OnUri(void* cls, const char* uri, MHD_Connection* mhd);
  static MHD_Result OnRequest(void* cls, MHD_Connection* mhd, const char* url, const char* method,
                              const char* version, const char* uploadData, size_t* uploadSize,
                              void** requestContext);
  static gboolean OnReadable(gint fd, GIOCondition condition, gpointer self);
};

void HttpService::Impl::Start(int port) {
  if (daemon) throw Error("The HTTP service runs already.");
  if (!host) throw Error("The HTTP service has no window to serve from.");
  if (port < 0 || port > 65535) throw Error("Not a TCP port: " + std::to_string(port));
  if (!MHD_is_feature_supported(MHD_FEATURE_EPOLL)) {
    throw Error("The HTTP library was built without epoll support.");
  }
  const int listenFd = ListenSocket(settings.bindAddress, port);
  const ServerLimits& limits = settings.limits;
  MHD_Daemon* started = MHD_start_daemon(
      MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME, 0, nullptr, nullptr, &Impl::OnRequest, this,
      MHD_OPTION_LISTEN_SOCKET, listenFd,                                          //
      MHD_OPTION_CONNECTION_LIMIT, static_cast<unsigned>(limits.hardConnections),  //
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<size_t>(limits.memoryPerConnection),
      MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(limits.idleTimeoutSeconds),
      MHD_OPTION_NOTIFY_CONNECTION, &Impl::OnConnection, this,  //
      MHD_OPTION_URI_LOG_CALLBACK, &Impl::OnUri, this,          //
      MHD_OPTION_END);
  if (!started) {
    // The socket is not closed here: the daemon may have closed it already,
    // and closing a reused descriptor would hit some other part of the
    // program. This path needs the system to be out of resources anyway.
    const int error = errno;
    throw Error("Could not start the HTTP service: " + SystemMessage(error));
  }
  daemon.reset(started);
  const MHD_DaemonInfo* info = MHD_get_daemon_info(started, MHD_DAEMON_INFO_EPOLL_FD);
  if (!info) {
    daemon.reset();
    throw Error("The HTTP service has no epoll descriptor.");
  }
  if (host->ServesSideBySide()) {
    line = std::make_unique<SideBySideRequests>(*host, settings.timings);
  } else {
    line = std::make_unique<RequestLine>(*host, settings.timings);
  }
  lookups.reset(g_cancellable_new());
  const MHD_DaemonInfo* bound = MHD_get_daemon_info(started, MHD_DAEMON_INFO_BIND_PORT);
  listeningPort = bound ? bound->port : port;
  ownHosts = OwnHosts();
  if (fence) fence->SetService(listeningPort, ownHosts);
  fdWatch.reset(g_unix_fd_add(info->epoll_fd, G_IO_IN, &Impl::OnReadable, this));
  Log(ListenLine(settings.bindAddress, listeningPort), 1);
  Reschedule();
}

void HttpService::Impl::Stop() {
  if (!daemon) return;
  stopping = true;
  // Nobody new gets in: the listening socket is closed at once.
  const MHD_socket listening = MHD_quiesce_daemon(daemon.get());
  if (listening != MHD_INVALID_SOCKET) close(listening);
  // Every waiting request gets the empty answer and is resumed; a couple of
  // passes send what the sockets take at once. Nothing waits for a client.
  if (lookups) g_cancellable_cancel(lookups.get());
  lookups.reset();
  // A connection still waiting for its name is answered like the others.
  for (auto& [id, c] : connections) {
    if (c->suspended && c->awaitingLookup) {
      c->awaitingLookup = false;
      c->refusedStatus = MHD_HTTP_SERVICE_UNAVAILABLE;
      c->suspended = false;
      MHD_resume_connection(c->mhd);
    }
  }
  if (line) line->AbandonAll();
  MHD_run(daemon.get());
  MHD_run(daemon.get());
  fdWatch.reset();
  runTimer.Cancel();
  sweepTimer.Cancel();
  // Closes every connection that is left; the daemon requires that none is
  // still suspended, and AbandonAll has resumed them all.
  daemon.reset();
  connections.clear();
  line.reset();
  if (fence) fence->SetService(0, {});
  stopping = false;
  draining = false;
}

void HttpService::Impl::Run() {
  if (!daemon) return;
  const std::size_t before = connections.size();
  MHD_run(daemon.get());
  if (connections.size() < before) {
    // At its connection limit the daemon takes the listening socket out of
    // its epoll set, and puts it back only at the start of a later run; with
    // no connection left nothing would wake it, and it would never accept
    // again. So a run that closed connections is followed by another at once.
    ScheduleRun();
    return;
  }
  Reschedule();
}

void HttpService::Impl::Reschedule() {
  if (!daemon) return;
  MHD_UNSIGNED_LONG_LONG timeout = 0;
  if (MHD_get_timeout(daemon.get(), &timeout) == MHD_YES) {
    const auto ms = static_cast<unsigned>(std::min<MHD_UNSIGNED_LONG_LONG>(timeout, UINT_MAX));
    runTimer.Start(ms, [this] { Run(); });
  } else {
    runTimer.Cancel();
  }
}

gboolean HttpService::Impl::OnReadable(gint, GIOCondition, gpointer self) {
  Guard([self] { static_cast<Impl*>(self)->Run(); });
  return G_SOURCE_CONTINUE;
}

void HttpService::Impl::ArmSweep() {
  if (sweepTimer.pending()) return;
  const unsigned interval = std::clamp(settings.limits.requestTimeoutMs / 4, 10u, 1000u);
  sweepTimer.Start(interval, [this] { Sweep(); });
}

// The daemon's own timeout restarts with every byte, so a client trickling
// its request in a byte a second would hold its connection for ever. This
// bounds the time from the connection's start to the end of its request.
void HttpService::Impl::Sweep() {
  const gint64 now = g_get_monotonic_time();
  const gint64 limitUs = static_cast<gint64>(settings.limits.requestTimeoutMs) * 1000;
  bool waiting = false;
  for (auto& [id, c] : connections) {
    if (c->complete || c->answered || c->cutOff) continue;
    if (now - c->startedUs < limitUs) {
      waiting = true;
      continue;
    }
    c->cutOff = true;
    if (!c->begun) {
      // Nothing has been written on this connection yet, so a plain answer
      // can still go out ahead of the close.
      static const char k408[] =
          "HTTP/1.1 408 Request Timeout\r\nConnection: close\r\n"
          "Content-Type: text/plain\r\nContent-Length: 16\r\n\r\nRequest timeout\n";
      if (send(c->fd, k408, sizeof k408 - 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
        // The peer is gone or not reading; the shutdown below ends it either way.
      }
    }
    shutdown(c->fd, SHUT_RDWR);
  }
  if (waiting) ArmSweep();
  ScheduleRun();
}

void HttpService::Impl::OnConnection(void* cls, MHD_Connection* mhd, void** socketContext,
                                     MHD_ConnectionNotificationCode code) {
  auto* self = static_cast<Impl*>(cls);
  Guard([&] {
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
      auto c = std::make_unique<Connection>();
      c->id = self->nextId++;
      c->mhd = mhd;
      const MHD_ConnectionInfo* info =
          MHD_get_connection_info(mhd, MHD_CONNECTION_INFO_CONNECTION_FD);
      c->fd = info ? info->connect_fd : -1;
      c->startedUs = g_get_monotonic_time();
      Connection* made = c.get();
      self->connections.emplace(c->id, std::move(c));
      *socketContext = made;
      self->ArmSweep();
    } else if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
      Connection* c = static_cast<Connection*>(*socketContext);
      *socketContext = nullptr;
      if (c) self->connections.erase(c->id);
    }
  });
}

void* HttpService::Impl::OnUri(void*, const char* uri, MHD_Connection* mhd) {
  // The daemon decodes the target for the handler; form data has to be read
  // from the target exactly as it was sent.
  Connection* c = Of(mhd);
  if (c && uri) Guard([&] { c->target = uri; });
  return c;
}

MHD_Result HttpService::Impl::OnRequest(void* cls, MHD_Connection* mhd, const char*,
                                        const char* method, const char*, const char* uploadData,
                                        size_t* uploadSize, void** requestContext) {
  auto* self = static_cast<Impl*>(cls);
  auto* c = static_cast<Connection*>(*requestContext);
  if (!c) c = Of(mhd);
  if (!c) return MHD_NO;
  *requestContext = c;
  // Nothing may unwind into the daemon: an error ends this connection only.
  try {
    return self->Handle(mhd, *c, method, uploadData, uploadSize);
  } catch (const std::exception& error) {
    Guard([&] { Log(self->wording->Failed(error), 2); });
  } catch (...) {
    Guard([&] { Log(self->wording->FailedUnknown(), 2); });
  }
  return MHD_NO;
}

MHD_Result HttpService::Impl::Handle(MHD_Connection* mhd, Connection& c, const char* method,
                                     const char* uploadData, size_t* uploadSize) {
  if (c.refusedStatus) {
    const unsigned status = *c.refusedStatus;
    c.refusedStatus.reset();
    return QueueEmpty(mhd, c, status);
  }
  if (c.answer) {
    // Resumed with its answer.
    SnapshotAnswer answer = std::move(*c.answer);
    c.answer.reset();
    return QueueAnswer(mhd, c, answer);
  }
  if (c.answered || c.suspended) {
    if (*uploadSize > 0) *uploadSize = 0;
    return MHD_YES;
  }
  if (!c.begun) {
    c.begun = true;
    c.method = Upper(method ? method : "");
    return BeginRequest(mhd, c);
  }
  if (*uploadSize > 0) {
    // A body without a declared length is only found too large on its way
    // in; the rest is read and dropped (the request timeout bounds how long),
    // since the daemon cannot answer in the middle of a chunked body.
    if (c.bodyTooLarge || c.body.size() + *uploadSize > settings.limits.bodyBytes) {
      c.bodyTooLarge = true;
      c.body.clear();
    } else {
      c.body.append(uploadData, *uploadSize);
    }
    *uploadSize = 0;
    return MHD_YES;
  }
  c.complete = true;
  if (c.bodyTooLarge) {
    return QueueError(mhd, c, MHD_HTTP_CONTENT_TOO_LARGE, "Request body too large");
  }
  return EndRequest(mhd, c);
}

MHD_Result HttpService::Impl::BeginRequest(MHD_Connection* mhd, Connection& c) {
  const ServerLimits& limits = settings.limits;
  const int headerLines = MHD_get_connection_values(mhd, MHD_HEADER_KIND, nullptr, nullptr);
  if (headerLines > 0 && static_cast<std::size_t>(headerLines) > limits.headerLines) {
    return QueueError(mhd, c, MHD_HTTP_REQUEST_HEADER_FIELDS_TOO_LARGE, "Too many header lines");
  }
  if (connections.size() > limits.connections) {
    return QueueError(mhd, c, MHD_HTTP_SERVICE_UNAVAILABLE, "Too many connections");
  }
  const std::string length = Header(mhd, MHD_HTTP_HEADER_CONTENT_LENGTH);
  if (!length.empty()) {
    errno = 0;
    char* end = nullptr;
    const unsigned long long bytes = g_ascii_strtoull(length.c_str(), &end, 10);
    if (errno != 0 || bytes > limits.bodyBytes) {
      return QueueError(mhd, c, MHD_HTTP_CONTENT_TOO_LARGE, "Request body too large");
    }
  }
  // The body (if any) follows in further calls, then the final call.
  return MHD_YES;
}

MHD_Result HttpService::Impl::EndRequest(MHD_Connection* mhd, Connection& c) {
  const std::string client = ClientAddress(mhd);
  if (stopping) return QueueEmpty(mhd, c, MHD_HTTP_SERVICE_UNAVAILABLE);
  // The reports touch no browser and ask for no token: a load balancer and
  // a scraper of metrics have none.
  if (IsReport(c)) return QueueReport(mhd, c);
  if (draining) return QueueEmpty(mhd, c, MHD_HTTP_SERVICE_UNAVAILABLE);
  if (c.method != "GET" && c.method != "HEAD" && c.method != "POST") {
    Refuse(c, client, Refusal::MethodNotServed);
    return QueueEmpty(mhd, c, MHD_HTTP_METHOD_NOT_ALLOWED);
  }
  const std::string contentType = Header(mhd, MHD_HTTP_HEADER_CONTENT_TYPE);
  if (token.required() &&
      !token.Admits(Header(mhd, MHD_HTTP_HEADER_AUTHORIZATION),
                    FormParameter("token", c.method, c.target, contentType, c.body))) {
    Refuse(c, client, Refusal::NoToken);
    return QueueEmpty(mhd, c, MHD_HTTP_UNAUTHORIZED);
  }
  const std::vector<FormField> fields = RequestFields(c.method, c.target, contentType, c.body);
  std::string url = UrlParameter(c.method, c.target, contentType, c.body);
  c.body.clear();
  // Nothing to load is a bad request, not a page that failed.
  if (url.empty()) return QueueError(mhd, c, MHD_HTTP_BAD_REQUEST, "Missing parameter url");
  if (!IsServableAddress(url) || IsServiceItself(url, listeningPort, ownHosts)) {
    Refuse(c, client, Refusal::AddressNotServed, Shortened(url));
    return QueueEmpty(mhd, c, MHD_HTTP_BAD_REQUEST);
  }
  std::optional<WebAddress> parsed;
  if (settings.blockPrivateAddresses && !url.empty()) {
    parsed = ParseWebAddress(url);
    if (parsed && (RangeOfHost(parsed->host) != AddressRange::Public ||
                   IsMachineItself(parsed->host, ownHosts))) {
      Refuse(c, client, Refusal::AddressPrivate, Shortened(url));
      return QueueEmpty(mhd, c, MHD_HTTP_FORBIDDEN);
    }
  }
  CaptureOptions options;
  try {
    options = ReadRequestOptions(fields);
  } catch (const BadOptionValue& bad) {
    return QueueError(mhd, c, MHD_HTTP_BAD_REQUEST, BadParameterText(bad));
  }
  if (line->size() >= settings.limits.waitingRequests) {
    return QueueError(mhd, c, MHD_HTTP_SERVICE_UNAVAILABLE, "Too many waiting requests");
  }
  c.imageType = ContentTypeOf(options);
  SnapshotRequest request;
  request.options = std::move(options);
  request.url = std::move(url);
  request.client = client;
  request.connection = Header(mhd, MHD_HTTP_HEADER_CONNECTION);
  request.method = c.method;
  MHD_suspend_connection(mhd);
  c.suspended = true;
  if (parsed && !IsNumericHost(parsed->host)) {
    // A name is judged by what it resolves to; the connection waits for the
    // answer without holding up the main loop.
    c.awaitingLookup = true;
    auto* lookup = new HostLookup{this, c.id, std::move(request)};
    const GObjectPtr<GResolver> resolver(g_resolver_get_default());
    g_resolver_lookup_by_name_async(
        resolver.get(), parsed->host.c_str(), lookups.get(),
        [](GObject* resolver, GAsyncResult* result, gpointer data) {
          std::unique_ptr<HostLookup> done(static_cast<HostLookup*>(data));
          GError* error = nullptr;
          GList* addresses = g_resolver_lookup_by_name_finish(G_RESOLVER(resolver), result, &error);
          const bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
          if (error) g_error_free(error);
          if (cancelled) return;
          Guard([&] { done->service->Resolved(done->id, std::move(done->request), addresses); });
          g_resolver_free_addresses(addresses);
        },
        lookup);
    return MHD_YES;
  }
  Admit(c, std::move(request));
  return MHD_YES;
}

void HttpService::Impl::Admit(Connection& c, SnapshotRequest request) {
  const std::uint64_t id = c.id;
  c.answerKey = AnswerKey(request.url, OptionsKey(request));
  if (const auto kept = answers.Find(c.answerKey, g_get_monotonic_time())) {
    c.answerAge = kept->ageSeconds;
    SnapshotAnswer answer;
    answer.kind = SnapshotAnswer::Kind::Thumbnail;
    answer.image = kept->image;
    answer.pageStatus = kept->page.status;
    answer.pageAddress = kept->page.address;
    Reply(id, std::move(answer));
    return;
  }
  request.gone = [this, id] { return ClientGone(id); };
  line->Submit(std::move(request),
               [this, id](SnapshotAnswer answer) { Reply(id, std::move(answer)); });
}

// A name that does not resolve is left to the load, which fails it; one with
// any address inside is refused, whichever the engine would pick.
void HttpService::Impl::Resolved(std::uint64_t id, SnapshotRequest request, GList* addresses) {
  const auto found = connections.find(id);
  if (found == connections.end() || !line) return;
  Connection& c = *found->second;
  c.awaitingLookup = false;
  bool inside = false;
  for (GList* item = addresses; item; item = item->next) {
    const GTextPtr numeric(g_inet_address_to_string(G_INET_ADDRESS(item->data)));
    inside = inside || RangeOfHost(numeric.get()) != AddressRange::Public ||
             IsMachineItself(numeric.get(), ownHosts);
  }
  if (!inside) {
    Admit(c, std::move(request));
    return;
  }
  Refuse(c, request.client, Refusal::AddressPrivate, Shortened(request.url));
  c.refusedStatus = MHD_HTTP_FORBIDDEN;
  c.suspended = false;
  MHD_resume_connection(c.mhd);
  ScheduleRun();
}

void HttpService::Impl::Refuse(Connection& c, const std::string& client, Refusal reason,
                               const std::string& address) {
  Log(wording->Refused({client, c.method, reason, address}), 2);
}

void HttpService::Impl::Reply(std::uint64_t id, SnapshotAnswer answer) {
  const auto found = connections.find(id);
  if (found == connections.end()) return;
  Connection& c = *found->second;
  if (answer.kind == SnapshotAnswer::Kind::Thumbnail && !c.answerAge) {
    answers.Store(c.answerKey, answer.image, g_get_monotonic_time(),
                  {answer.pageStatus, answer.pageAddress});
  }
  c.answer = std::move(answer);
  if (c.suspended) {
    c.suspended = false;
    MHD_resume_connection(c.mhd);
  }
  if (!stopping) ScheduleRun();
}

bool HttpService::Impl::ClientGone(std::uint64_t id) const {
  const auto found = connections.find(id);
  return found == connections.end() || PeerClosed(found->second->fd);
}

MHD_Result HttpService::Impl::QueueAnswer(MHD_Connection* mhd, Connection& c,
                                          const SnapshotAnswer& answer) {
  switch (answer.kind) {
    case SnapshotAnswer::Kind::Thumbnail: {
      ResponsePtr response(MHD_create_response_from_buffer(
          answer.image.size(), const_cast<std::uint8_t*>(answer.image.data()),
          MHD_RESPMEM_MUST_COPY));
      if (!response) return MHD_NO;
      AddCommonHeaders(response.get(), c.imageType);
      if (answers.enabled()) AddCacheHeaders(response.get(), answers.maxAgeSeconds(), c.answerAge);
      MHD_add_response_header(response.get(), "X-Page-Status",
                              std::to_string(answer.pageStatus).c_str());
      MHD_add_response_header(response.get(), "X-Page-Address",
                              HeaderValue(answer.pageAddress).c_str());
      if (!c.answerAge) {
        metrics.CountCapture(static_cast<double>(g_get_monotonic_time() - c.startedUs) / 1e6);
      }
      return Queue(mhd, c, MHD_HTTP_OK, std::move(response));
    }
    case SnapshotAnswer::Kind::Unloadable:
      return QueueEmpty(mhd, c, MHD_HTTP_BAD_GATEWAY);
    case SnapshotAnswer::Kind::TimedOut:
      return QueueEmpty(mhd, c, MHD_HTTP_GATEWAY_TIMEOUT);
    case SnapshotAnswer::Kind::Abandoned:
      return QueueEmpty(mhd, c, MHD_HTTP_SERVICE_UNAVAILABLE);
    case SnapshotAnswer::Kind::Failure:
      break;
  }
  const std::string body = EscapeHtml(answer.message);
  ResponsePtr response(MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()),
                                                       MHD_RESPMEM_MUST_COPY));
  if (!response) return MHD_NO;
  AddCommonHeaders(response.get(), "text/html");
  return Queue(mhd, c, MHD_HTTP_INTERNAL_SERVER_ERROR, std::move(response));
}

bool HttpService::Impl::IsReport(const Connection& c) const {
  const std::string_view path = PathOf(c.target);
  return (c.method == "GET" || c.method == "HEAD") && (path == "/health" || path == "/metrics");
}

MHD_Result HttpService::Impl::QueueReport(MHD_Connection* mhd, Connection& c) {
  const SnapshotHost::Load load = host->CurrentLoad();
  const std::size_t waiting = line ? line->size() : 0;
  std::string body;
  const char* type = "application/json";
  unsigned status = MHD_HTTP_OK;
  if (PathOf(c.target) == "/health") {
    body = HealthJson({draining, waiting, load.views, load.busy}) + "\n";
    if (draining) status = MHD_HTTP_SERVICE_UNAVAILABLE;
  } else {
    body = metrics.Text(waiting, load.busy);
    type = "text/plain; version=0.0.4";
  }
  ResponsePtr response(MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()),
                                                       MHD_RESPMEM_MUST_COPY));
  if (!response) return MHD_NO;
  AddCommonHeaders(response.get(), type);
  MHD_add_response_header(response.get(), MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
  // A probe every few seconds is no request of a client: it is not counted.
  c.answered = true;
  return MHD_queue_response(mhd, status, response.get());
}

MHD_Result HttpService::Impl::QueueEmpty(MHD_Connection* mhd, Connection& c, unsigned status) {
  // No length and no body, the close of the connection ends the answer: a
  // client that tells failures apart by an empty "text/html" answer still
  // does, and the status says what went wrong.
  ResponsePtr response(
      MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 1, &NoBody, nullptr, nullptr));
  if (!response) return MHD_NO;
  MHD_set_response_options(response.get(), MHD_RF_HTTP_1_0_COMPATIBLE_STRICT, MHD_RO_END);
  AddCommonHeaders(response.get(), "text/html");
  if (status == MHD_HTTP_METHOD_NOT_ALLOWED) {
    MHD_add_response_header(response.get(), MHD_HTTP_HEADER_ALLOW, "GET, HEAD, POST");
  }
  return Queue(mhd, c, status, std::move(response));
}

MHD_Result HttpService::Impl::QueueError(MHD_Connection* mhd, Connection& c, unsigned status,
                                         const std::string& text) {
  const std::string body = text + "\n";
  ResponsePtr response(MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()),
                                                       MHD_RESPMEM_MUST_COPY));
  if (!response) return MHD_NO;
  AddCommonHeaders(response.get(), "text/plain");
  return Queue(mhd, c, status, std::move(response));
}

MHD_Result HttpService::Impl::Queue(MHD_Connection* mhd, Connection& c, unsigned status,
                                    ResponsePtr response) {
  c.answered = true;
  metrics.CountAnswer(status);
  return MHD_queue_response(mhd, status, response.get());
}

HttpService::HttpService(Tuning settings, std::unique_ptr<const ServiceWording> wording,
                         AddressFence* fence)
    : impl_(std::make_unique<Impl>(std::move(settings), std::move(wording), fence)) {}

HttpService::~HttpService() { Stop(); }

void HttpService::setHost(SnapshotHost* host) { impl_->host = host; }

void HttpService::Start(int port) { impl_->Start(port); }

void HttpService::Stop() { impl_->Stop(); }

const ServiceTimings& HttpService::timings() const { return impl_->settings.timings; }

std::size_t HttpService::requestsInLine() const { return impl_->line ? impl_->line->size() : 0; }

void HttpService::BeginDrain() {
  if (impl_->daemon) impl_->draining = true;
}

bool HttpService::draining() const { return impl_->draining; }

bool HttpService::active() const { return impl_->daemon != nullptr; }

int HttpService::port() const {
  if (!impl_->daemon) return 0;
  const MHD_DaemonInfo* info = MHD_get_daemon_info(impl_->daemon.get(), MHD_DAEMON_INFO_BIND_PORT);
  return info ? info->port : 0;
}

}  // namespace vistrel

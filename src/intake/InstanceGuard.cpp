/*
 * Settles which running copy owns a Unix-domain socket and passes a later start's command line to
 * that copy. The constructor picks the role, and everything after depends on it: a rejected start
 * calls HandOver once over the connection the constructor opened, while the first copy calls
 * Listen. From there the GLib main loop drives OnListenReady, Accept, OnConnectionReady and
 * Finish, which runs the handler and sends a one-byte receipt. The end of the stream marks the end
 * of a message, so one connection carries one message.
 */
#include "intake/InstanceGuard.h"

#include <errno.h>
#include <fcntl.h>
#include <glib-unix.h>
#include <glib/gstdio.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <limits>

#include "base/ErrorGuard.h"
#include "intake/CaselessLineSet.h"
#include "intake/InstanceError.h"
#include "intake/TextLines.h"

namespace vistrel {

namespace {

// A hand-over is a command line; anything larger is not one of ours.
constexpr std::size_t kMaxMessage = 1 << 20;
constexpr char kHandled = 'k';

std::string SystemError(const std::string& what) { return what + ": " + g_strerror(errno); }

bool SocketAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  // The terminating NUL needs a byte too, so of the 108 bytes a path may fill 107.
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

UniqueFd NewSocket() { return UniqueFd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)); }

bool SamePeerUser(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
  return credentials.uid == getuid();
}

}  // namespace

// ---- names and message -------------------------------------------------------

std::string ExecutablePath() {
  char* resolved = realpath("/proc/self/exe", nullptr);
  if (!resolved) {
    throw InstanceError(InstanceError::Problem::ExecutablePathUnreadable, g_strerror(errno));
  }
  std::string path(resolved);
  std::free(resolved);
  return path;
}

std::string InstanceSocketName(const std::string& executablePath) {
  const std::string key = CaselessLineSet::Key(executablePath);
  // The finished name has 45 characters: 8 of prefix, 32 hexadecimal digits and 5 of suffix.
  gchar* digest = g_compute_checksum_for_data(
      G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(key.data()), key.size());
  // Half the digest is plenty to tell executables apart and keeps the path
  // well inside the 108 bytes a socket address can hold.
  std::string name = "vistrel-" + std::string(digest, 32) + ".sock";
  g_free(digest);
  return name;
}

std::string InstanceSocketPath(const std::string& executablePath) {
  const std::string folder = g_get_user_runtime_dir();
  g_mkdir_with_parents(folder.c_str(), 0700);
  return folder + "/" + InstanceSocketName(executablePath);
}

std::string EncodeCommandLine(int argc, const char* const* argv) {
  std::string message;
  for (int i = 1; i < argc; ++i) {
    message += argv[i];
    message += "\r\n";
  }
  return message;
}

std::vector<std::string> DecodeCommandLine(std::string_view message) {
  std::vector<std::string> lines;
  for (auto line : SplitLines(message)) lines.emplace_back(line);
  return lines;
}

// ---- UniqueFd ----------------------------------------------------------------

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) reset(other.release());
  return *this;
}

int UniqueFd::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

// Must not be given the descriptor already held: it would be closed and its number kept.
void UniqueFd::reset(int fd) {
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
}

// ---- InstanceGuard -------------------------------------------------------------

struct InstanceGuard::Connection {
  InstanceGuard* guard;
  UniqueFd fd;
  std::string message;
  guint source = 0;
};

// state_ starts as alone, so each early return on an error leaves that role. The lock is released
// when the constructor ends, after a new socket is already listening.
InstanceGuard::InstanceGuard(std::string socketPath) : path_(std::move(socketPath)) {
  sockaddr_un address{};
  if (!SocketAddress(path_, address)) {
    std::fprintf(stderr, "Instanz-Socket: Pfad zu lang: %s\n", path_.c_str());
    return;
  }
  // The lock makes check and bind one step, so two copies started at the same
  // moment cannot both find no one and both listen.
  UniqueFd lock(open((path_ + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!lock || flock(lock.get(), LOCK_EX) != 0) {
    std::fprintf(stderr, "%s\n", SystemError("Instanz-Sperre " + path_ + ".lock").c_str());
    return;
  }
  UniqueFd probe = NewSocket();
  if (probe &&
      connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    // HandOver sends over this same connection. The kernel queues it even before the other copy
    // calls Listen, so a message may wait there until then.
    socket_ = std::move(probe);
    state_ = State::rejected;
    return;
  }
  // Nobody answers: the socket file, if any, was left by a copy that was
  // killed, and is replaced.
  if (BindFresh()) state_ = State::first;
}

bool InstanceGuard::BindFresh() {
  sockaddr_un address{};
  SocketAddress(path_, address);
  // bind fails on an existing path, so the old file must go first. This relies on the failed probe
  // under the lock: without it, a live copy's socket could be unlinked.
  g_unlink(path_.c_str());
  UniqueFd listener = NewSocket();
  if (!listener ||
      bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener.get(), 8) != 0) {
    std::fprintf(stderr, "%s\n", SystemError("Instanz-Socket " + path_).c_str());
    return false;
  }
  struct stat info {};
  if (stat(path_.c_str(), &info) == 0) {
    device_ = info.st_dev;
    inode_ = info.st_ino;
  }
  // Accept loops until no connection waits; on a blocking socket its last accept4 would stall the
  // main loop.
  fcntl(listener.get(), F_SETFL, fcntl(listener.get(), F_GETFL) | O_NONBLOCK);
  socket_ = std::move(listener);
  return true;
}

InstanceGuard::~InstanceGuard() {
  // The callbacks hold raw pointers to this guard and its connections, so their sources go before
  // either is freed.
  for (auto& connection : connections_) {
    if (connection->source) g_source_remove(connection->source);
  }
  if (listenSource_) g_source_remove(listenSource_);
  if (state_ == State::first) {
    // Remove the socket only if it is still ours and not a later copy's.
    struct stat info {};
    if (stat(path_.c_str(), &info) == 0 && info.st_dev == device_ && info.st_ino == inode_) {
      g_unlink(path_.c_str());
    }
  }
}

void InstanceGuard::HandOver(std::string_view message, int timeoutMs) {
  if (state_ != State::rejected) throw InstanceError(InstanceError::Problem::NoRunningCopy);
  const char* data = message.data();
  std::size_t left = message.size();
  while (left > 0) {
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would by
    // default end this process. A send may take only part: 4 of 10 bytes leaves 6 for the next
    // round.
    const ssize_t sent = send(socket_.get(), data, left, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0) {
      throw InstanceError(InstanceError::Problem::HandOverFailed, g_strerror(errno));
    }
    data += sent;
    left -= static_cast<std::size_t>(sent);
  }
  // Without this the receiver would keep waiting for more and send no receipt. An empty message
  // consists of just this step.
  shutdown(socket_.get(), SHUT_WR);
  pollfd wait{socket_.get(), POLLIN, 0};
  int ready = 0;
  do {
    ready = poll(&wait, 1, timeoutMs);
  } while (ready < 0 && errno == EINTR);
  char answer = 0;
  // A timeout, a connection closed without a receipt and a wrong byte all end here as NoAnswer.
  if (ready <= 0 || recv(socket_.get(), &answer, 1, 0) != 1 || answer != kHandled) {
    throw InstanceError(InstanceError::Problem::NoAnswer);
  }
}

void InstanceGuard::Listen(MessageHandler handler) {
  if (state_ != State::first || listenSource_) return;
  handler_ = std::move(handler);
  listenSource_ = g_unix_fd_add(socket_.get(), G_IO_IN, &InstanceGuard::OnListenReady, this);
}

gboolean InstanceGuard::OnListenReady(gint, GIOCondition, gpointer self) {
  Guard([self] { static_cast<InstanceGuard*>(self)->Accept(); });
  return G_SOURCE_CONTINUE;
}

void InstanceGuard::Accept() {
  for (;;) {
    UniqueFd fd(accept4(socket_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!fd) return;
    if (!SamePeerUser(fd.get())) continue;
    auto connection = std::make_unique<Connection>();
    connection->guard = this;
    connection->fd = std::move(fd);
    // GLib keeps this raw pointer; the Connection lives on the heap, so it stays valid when
    // connections_ grows.
    connection->source = g_unix_fd_add(connection->fd.get(),
                                       static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                       &InstanceGuard::OnConnectionReady, connection.get());
    connections_.push_back(std::move(connection));
  }
}

gboolean InstanceGuard::OnConnectionReady(gint fd, GIOCondition, gpointer data) {
  auto* connection = static_cast<Connection*>(data);
  char buffer[4096];
  for (;;) {
    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got > 0) {
      connection->message.append(buffer, static_cast<std::size_t>(got));
      // A message of exactly 1048576 bytes still passes; a longer one is given up without running
      // the handler.
      if (connection->message.size() > kMaxMessage) break;
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return G_SOURCE_CONTINUE;
    // End of the message: the sender has shut down its side.
    connection->source = 0;
    connection->guard->Finish(connection, got == 0);
    return G_SOURCE_REMOVE;
  }
  // Returning G_SOURCE_REMOVE ends the source, so its id is forgotten first. Finish destroys the
  // connection, which must not be touched afterwards.
  connection->source = 0;
  connection->guard->Finish(connection, false);
  return G_SOURCE_REMOVE;
}

void InstanceGuard::Finish(Connection* connection, bool complete) {
  if (complete && handler_) {
    Guard([&] { handler_(connection->message); });
    send(connection->fd.get(), &kHandled, 1, MSG_NOSIGNAL);
  }
  // Erasing closes the descriptor, so after an incomplete message the sender sees the end of the
  // stream and no receipt.
  std::erase_if(connections_, [connection](const auto& c) { return c.get() == connection; });
}

}  // namespace vistrel

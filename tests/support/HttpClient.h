#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <map>
#include <string>
#include <thread>

namespace vistrel::testing {

// A raw HTTP client over plain sockets, run on a thread of its own so that
// the test's main loop (which drives the service) keeps turning.

// A connected socket, closed with the object. Invalid (fd() < 0) when the
// connection was refused.
class ClientSocket {
 public:
  ClientSocket(const std::string& address, int port) {
    sockaddr_storage storage{};
    socklen_t length = 0;
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    int family = AF_INET;
    if (inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
      family = AF_INET6;
      v6->sin6_family = AF_INET6;
      v6->sin6_port = htons(static_cast<uint16_t>(port));
      length = sizeof *v6;
    } else {
      inet_pton(AF_INET, address.c_str(), &v4->sin_addr);
      v4->sin_family = AF_INET;
      v4->sin_port = htons(static_cast<uint16_t>(port));
      length = sizeof *v4;
    }
    fd_ = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A hung service fails the test instead of hanging it; on Linux the send
    // timeout also bounds a connect that waits for a full backlog.
    timeval timeout{20, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&storage), length) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~ClientSocket() {
    if (fd_ >= 0) close(fd_);
  }
  ClientSocket(const ClientSocket&) = delete;
  ClientSocket& operator=(const ClientSocket&) = delete;

  int fd() const { return fd_; }
  bool Send(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }
  // Everything until the service closes the connection.
  std::string ReadAll() {
    std::string out;
    char buffer[8192];
    for (;;) {
      const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }

 private:
  int fd_ = -1;
};

// Sends the request and returns everything the service answers.
inline std::future<std::string> SendAsync(int port, std::string request,
                                          std::string address = "127.0.0.1") {
  return std::async(std::launch::async, [=] {
    ClientSocket socket(address, port);
    if (socket.fd() < 0) return std::string("<refused>");
    socket.Send(request);
    return socket.ReadAll();
  });
}

// Sends the request in pieces of one byte every `gapMs` until the service
// answers, and returns the answer.
inline std::future<std::string> TrickleAsync(int port, std::string request, int gapMs) {
  return std::async(std::launch::async, [=] {
    ClientSocket socket("127.0.0.1", port);
    if (socket.fd() < 0) return std::string("<refused>");
    for (const char c : request) {
      if (!socket.Send(std::string(1, c))) break;
      char peek;
      if (recv(socket.fd(), &peek, 1, MSG_PEEK | MSG_DONTWAIT) >= 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
    }
    return socket.ReadAll();
  });
}

template <typename T>
bool Ready(const std::future<T>& future) {
  return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

struct HttpReply {
  std::string statusLine;
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;

  bool Has(const std::string& name) const { return headers.count(name) != 0; }
  std::string Header(const std::string& name) const {
    const auto found = headers.find(name);
    return found == headers.end() ? "" : found->second;
  }
};

inline HttpReply ParseReply(const std::string& raw) {
  HttpReply reply;
  const std::size_t end = raw.find("\r\n\r\n");
  const std::string head = raw.substr(0, end);
  if (end != std::string::npos) reply.body = raw.substr(end + 4);
  std::size_t pos = 0;
  bool first = true;
  while (pos <= head.size()) {
    std::size_t eol = head.find("\r\n", pos);
    if (eol == std::string::npos) eol = head.size();
    const std::string line = head.substr(pos, eol - pos);
    pos = eol + 2;
    if (first) {
      reply.statusLine = line;
      if (line.size() >= 12) reply.status = std::atoi(line.c_str() + 9);
      first = false;
      continue;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    reply.headers[name] = value;
  }
  return reply;
}

}  // namespace vistrel::testing

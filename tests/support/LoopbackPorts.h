#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <string>

#include "intake/InstanceGuard.h"

namespace vistrel::testing {

// A port on 127.0.0.1 that accepts connections and never answers them.
class SilentPort {
 public:
  SilentPort() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd_.get(), reinterpret_cast<sockaddr*>(&address), length);
    listen(fd_.get(), 8);
    getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  int port() const { return port_; }

 private:
  UniqueFd fd_;
  int port_ = 0;
};

// A port on 127.0.0.1 where nothing listens: one the system just handed out
// and took back.
inline int ClosedPort() {
  SilentPort taken;
  return taken.port();
}

// A [Config] line that gives a program's HTTP service a port that was free
// when asked for (HttpPort 0 counts as damaged and gives the default): a
// test program never competes for the default port 8080 with another
// program on the machine, nor answers that program's clients.
inline std::string FreeHttpPortLine() {
  return "HttpPort=dword:" + std::to_string(ClosedPort()) + "\n";
}

}  // namespace vistrel::testing

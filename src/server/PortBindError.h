#pragma once

#include <string>
#include <utility>

#include "base/Error.h"

namespace vistrel {

// The HTTP service's port could not be bound. The port and the system's
// reason are kept apart so that the interface can word the message in its
// own language.
class PortBindError : public Error {
 public:
  PortBindError(int port, std::string reason)
      : Error("Could not bind the HTTP service to port " + std::to_string(port) + ": " + reason),
        port_(port),
        reason_(std::move(reason)) {}

  int port() const { return port_; }
  // The system's message, such as "Address already in use".
  const std::string& reason() const { return reason_; }

 private:
  int port_;
  std::string reason_;
};

}  // namespace vistrel

#pragma once

namespace vistrel {

// One of the program's long-lived objects: the HTTP snapshot service.
class TServer {
 public:
  TServer() = default;
  TServer(const TServer&) = delete;
  TServer& operator=(const TServer&) = delete;
};

extern TServer* Server;

}  // namespace vistrel

#pragma once

#include <chrono>
#include <functional>

#include "base/MainLoopTimeout.h"
#include "server/HttpService.h"

namespace vistrel {

// Lets the HTTP service answer the requests it holds before the program
// closes: new captures get 503 at once, so that a proxy sends them to another
// copy, and the waiting ones finish, for at most the limit.
class ServiceDrain {
 public:
  ServiceDrain(HttpService& service, std::chrono::seconds limit);
  ServiceDrain(const ServiceDrain&) = delete;
  ServiceDrain& operator=(const ServiceDrain&) = delete;

  // done runs on the main loop once no request waits any more or the limit
  // has passed; at the next idle moment when the service is off or the
  // limit is 0. A second call while draining does nothing.
  void Begin(std::function<void()> done);

 private:
  void Look();

  HttpService& service_;
  std::chrono::seconds limit_;
  std::chrono::steady_clock::time_point end_;
  std::function<void()> done_;
  MainLoopTimeout timer_;
};

}  // namespace vistrel

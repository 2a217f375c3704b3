#include "server/ServiceDrain.h"

#include "base/ErrorGuard.h"
#include "base/Log.h"

namespace vistrel {

namespace {
// How often the drain looks whether the last request has been answered.
constexpr unsigned kLookMs = 100;
}  // namespace

ServiceDrain::ServiceDrain(HttpService& service, std::chrono::seconds limit)
    : service_(service), limit_(limit) {}

void ServiceDrain::Begin(std::function<void()> done) {
  if (done_) return;
  done_ = std::move(done);
  end_ = std::chrono::steady_clock::now() + limit_;
  if (service_.active() && limit_.count() > 0) service_.BeginDrain();
  timer_.Start(0, [this] { Look(); });
}

void ServiceDrain::Look() {
  const bool waiting = service_.draining() && service_.requestsInLine() > 0;
  if (waiting && std::chrono::steady_clock::now() < end_) {
    timer_.Start(kLookMs, [this] { Look(); });
    return;
  }
  Guard(done_);
}

}  // namespace vistrel

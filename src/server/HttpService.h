#pragma once

#include <memory>
#include <string>

#include "server/AddressFence.h"
#include "server/PortBindError.h"
#include "server/RequestLine.h"
#include "server/ServerLimits.h"
#include "server/ServiceWording.h"
#include "server/SnapshotHost.h"

namespace vistrel {

// One of the program's long-lived objects: the HTTP snapshot service. It
// answers every request whose `url` parameter is an acceptable address with
// the next thumbnail the main window makes after the request arrived, one
// request at a time. It talks to the main window only through SnapshotHost,
// and only on the main loop thread. What it logs of refused requests and of
// failures is worded by the ServiceWording it is made with. Beside the
// snapshots it answers /health and /metrics, which touch no browser.
class HttpService {
 public:
  struct Tuning {
    ServiceTimings timings;
    ServerLimits limits;
    // A numeric IPv4 or IPv6 address to listen on; empty listens on every
    // IPv4 and IPv6 address (IPv4 alone where the system has no IPv6).
    std::string bindAddress;
    // The token every request must carry; empty: none is asked for.
    std::string token;
    // Refuses addresses whose host is or resolves to one inside the machine
    // or its networks (AddressRange other than Public).
    bool blockPrivateAddresses = false;
    // Thumbnails answered are answered again from memory for this long, in
    // seconds; 0: never. At most cacheBytes of them are kept.
    unsigned cacheSeconds = 0;
    std::size_t cacheBytes = std::size_t{64} << 20;
  };

  // wording must not be null. The fence, when given, learns the service's
  // port and hosts while it listens, so that no page is sent to it; it must
  // outlive the service.
  HttpService(Tuning settings, std::unique_ptr<const ServiceWording> wording,
              AddressFence* fence = nullptr);
  ~HttpService();  // stops the service
  HttpService(const HttpService&) = delete;
  HttpService& operator=(const HttpService&) = delete;

  // The main window; set before Start and kept for the program's life.
  void setHost(SnapshotHost* host);

  // Starts listening at the port (0 lets the system pick one). Throws
  // PortBindError when the port cannot be bound, vistrel::Error when no host
  // is set or the service runs already.
  void Start(int port);
  // Stops listening and ends every waiting request at once (they are
  // answered empty where the answer can still go out, or disconnected);
  // never waits for their waits. Does nothing when the service is off.
  void Stop();

  // Before a stop: the service keeps listening and answers the requests it
  // holds, but refuses new captures with 503 at once and answers /health
  // with 503, so that a proxy sends them to another copy. Stop ends it.
  void BeginDrain();
  bool draining() const;

  bool active() const;
  // The port listened on, or 0 while the service is off.
  int port() const;
  // Snapshot requests in the line, the one being served included.
  std::size_t requestsInLine() const;
  // The waits each request makes.
  const ServiceTimings& timings() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace vistrel

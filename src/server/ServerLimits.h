#pragma once

#include <cstddef>

namespace vistrel {

// Bounds that keep a service facing any peer on the network in shape. A
// request beyond one of them gets a clear error status (or, past the hard
// connection limit, is closed at once) and leaves the others alone.
struct ServerLimits {
  // Connections open at once; beyond this a request is answered 503.
  unsigned connections = 256;
  // Beyond this the daemon does not even accept the connection.
  unsigned hardConnections = 320;
  // Snapshot requests in the line at once, the one served included; each
  // may take a minute, so a longer line only makes clients time out. 503.
  std::size_t waitingRequests = 64;
  // Memory of one connection for its request line and headers; a longer
  // target is answered 414, longer headers 431.
  std::size_t memoryPerConnection = 32 * 1024;
  // Header lines of one request; more are answered 431.
  std::size_t headerLines = 1024;
  // Bytes of a request body; more are answered 413.
  std::size_t bodyBytes = 64 * 1024;
  // From the connection's start until its request has been read, however
  // slowly it trickles in; then 408.
  unsigned requestTimeoutMs = 15000;
  // Silence on a connection that is not waiting for its snapshot.
  unsigned idleTimeoutSeconds = 30;
};

}  // namespace vistrel

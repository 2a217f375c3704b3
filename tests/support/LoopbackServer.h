#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vistrel::testing {

// A tiny HTTP/1.1 server on 127.0.0.1 at a port the system picks. It answers
// from a table of paths filled by the test, each connection on a worker
// thread of its own, so the test's main loop stays free for the browser.
// Paths not in the table get 404. Every answer closes its connection. An
// answer can be held back for a while, or for as long as the server lives.
class LoopbackServer {
 public:
  struct Response {
    int status = 200;
    std::string contentType = "text/html; charset=utf-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // extra header lines
    unsigned delayMs = 0;      // the answer waits this long after the request
    bool neverAnswer = false;  // the connection stays open and silent
  };

  LoopbackServer();
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  void Serve(const std::string& path, Response response);
  void ServeHtml(const std::string& path, const std::string& html);

  int port() const { return port_; }
  // http://127.0.0.1:<port> followed by the path.
  std::string Url(const std::string& path) const;
  // The paths (without query) of the requests answered so far, in order.
  std::vector<std::string> Requests() const;
  bool WasRequested(const std::string& path) const;

  struct State;

 private:
  std::shared_ptr<State> state_;
  void* service_ = nullptr;  // GSocketService
  int port_ = 0;
};

}  // namespace vistrel::testing

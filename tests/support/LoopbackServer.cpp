/*
 * Answers HTTP requests through GIO's threaded socket service from a table that the test fills
 * while worker threads read it. Both sides meet in the shared State, whose mutex guards the
 * routes, the request list and the stopping flag. A worker notes the path, copies its answer under
 * the lock, waits on the condition variable if the answer is held back, and writes the reply with
 * the lock released. The destructor raises the flag and wakes those waits before it closes the
 * listener.
 */
#include "support/LoopbackServer.h"

#include <gio/gio.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>

namespace vistrel::testing {

struct LoopbackServer::State {
  std::mutex mutex;
  std::map<std::string, Response> routes;
  std::vector<std::string> requests;
  // Set when the server goes; held-back answers end then.
  bool stopping = false;
  std::condition_variable stopped;
};

namespace {

const char* ReasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 404:
      return "Not Found";
    default:
      return "Status";
  }
}

// Reads up to the end of the request head; the requests of these tests have
// no body.
std::string ReadHead(GInputStream* in) {
  std::string head;
  char buffer[4096];
  // The head may arrive in several pieces, so reading goes on until the blank line. End of stream,
  // a read error or 64 KiB without a blank line also ends it, and the caller gets what came so
  // far.
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    const gssize got = g_input_stream_read(in, buffer, sizeof buffer, nullptr, nullptr);
    if (got <= 0) break;
    head.append(buffer, static_cast<std::size_t>(got));
  }
  return head;
}

gboolean HandleConnection(GThreadedSocketService*, GSocketConnection* connection, GObject*,
                          gpointer data) {
  // The signal's data is a pointer to a heap-allocated shared_ptr, hence the two dereferences.
  auto& state = **static_cast<std::shared_ptr<LoopbackServer::State>*>(data);
  GIOStream* stream = G_IO_STREAM(connection);
  const std::string head = ReadHead(g_io_stream_get_input_stream(stream));
  // "GET /path?query HTTP/1.1"
  const std::size_t start = head.find(' ');
  const std::size_t end = head.find(' ', start + 1);
  std::string target = start == std::string::npos || end == std::string::npos
                           ? std::string()
                           : head.substr(start + 1, end - start - 1);
  // For "GET /a?x=1 HTTP/1.1" the spaces are at 3 and 10, the target is "/a?x=1" and the path
  // "/a". A target without a query is kept whole.
  const std::string path = target.substr(0, target.find('?'));

  LoopbackServer::Response response;
  {
    std::lock_guard lock(state.mutex);
    // Noted before any wait, so a path is listed while its answer is still held back, and also
    // when it gets a 404.
    state.requests.push_back(path);
    auto found = state.routes.find(path);
    if (found != state.routes.end()) {
      response = found->second;
    } else {
      response.status = 404;
      response.body = "<!DOCTYPE html><title>404</title><p>not found";
    }
  }
  if (response.neverAnswer || response.delayMs > 0) {
    std::unique_lock lock(state.mutex);
    // Waiting releases the mutex, so other workers and the test go on meanwhile. The predicate
    // also covers a stop that came before the wait began.
    const auto stopping = [&] { return state.stopping; };
    if (response.neverAnswer) {
      state.stopped.wait(lock, stopping);
    } else {
      state.stopped.wait_for(lock, std::chrono::milliseconds(response.delayMs), stopping);
    }
    if (response.neverAnswer || state.stopping) {
      lock.unlock();
      g_io_stream_close(stream, nullptr, nullptr);
      return TRUE;
    }
  }
  std::string reply =
      "HTTP/1.1 " + std::to_string(response.status) + " " + ReasonPhrase(response.status) + "\r\n";
  reply += "Content-Type: " + response.contentType + "\r\n";
  reply += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
  reply += "Cache-Control: no-store\r\nConnection: close\r\n";
  for (const auto& [name, value] : response.headers) reply += name + ": " + value + "\r\n";
  reply += "\r\n";
  reply += response.body;
  g_output_stream_write_all(g_io_stream_get_output_stream(stream), reply.data(), reply.size(),
                            nullptr, nullptr, nullptr);
  g_io_stream_close(stream, nullptr, nullptr);
  return TRUE;
}

// Runs when GLib drops the signal's closure; it gives up that one reference, and the state goes
// with the last.
void FreeState(gpointer data, GClosure*) {
  delete static_cast<std::shared_ptr<LoopbackServer::State>*>(data);
}

}  // namespace

LoopbackServer::LoopbackServer() : state_(std::make_shared<State>()) {
  // At most 16 handlers run at once, and a held-back answer occupies one of them for its whole
  // wait.
  GSocketService* service = g_threaded_socket_service_new(16);
  GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
  GSocketAddress* effective = nullptr;
  GError* error = nullptr;
  const gboolean added =
      g_socket_listener_add_address(G_SOCKET_LISTENER(service), address, G_SOCKET_TYPE_STREAM,
                                    G_SOCKET_PROTOCOL_TCP, nullptr, &effective, &error);
  g_object_unref(address);
  g_object_unref(loopback);
  if (!added) {
    const std::string message = error->message;
    g_error_free(error);
    g_object_unref(service);
    throw std::runtime_error("LoopbackServer: " + message);
  }
  port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(effective));
  g_object_unref(effective);
  // Worker threads keep the service, and so this copy of the state, alive
  // for as long as they run, even past the server object.
  g_signal_connect_data(service, "run", G_CALLBACK(HandleConnection),
                        new std::shared_ptr<State>(state_), FreeState, GConnectFlags(0));
  g_socket_service_start(service);
  service_ = service;
}

LoopbackServer::~LoopbackServer() {
  {
    // Without the lock, a worker that had just seen the flag unset could miss the notification
    // and, with neverAnswer, sleep for good.
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  state_->stopped.notify_all();
  auto* service = static_cast<GSocketService*>(service_);
  g_socket_service_stop(service);
  g_socket_listener_close(G_SOCKET_LISTENER(service));
  g_object_unref(service);
}

void LoopbackServer::Serve(const std::string& path, Response response) {
  std::lock_guard lock(state_->mutex);
  state_->routes[path] = std::move(response);
}

void LoopbackServer::ServeHtml(const std::string& path, const std::string& html) {
  Response response;
  response.body = html;
  Serve(path, std::move(response));
}

std::string LoopbackServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> LoopbackServer::Requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests;
}

// Compares whole paths as stored, without the query, so an argument containing a question mark
// never matches.
bool LoopbackServer::WasRequested(const std::string& path) const {
  const std::vector<std::string> requests = Requests();
  return std::find(requests.begin(), requests.end(), path) != requests.end();
}

}  // namespace vistrel::testing

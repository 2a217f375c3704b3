#pragma once

#include <glib.h>
#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vistrel {

// Copies of the program count as the same program when they run from the
// same executable file: its real path, letter case ignored. The running copy
// listens on a Unix-domain socket named by a hash of that path in the user's
// runtime folder; a later start that can connect to it is a second start.

// The real path of the running executable; throws InstanceError when the
// system does not tell it.
std::string ExecutablePath();
// The socket's file name (without folder) for an executable path.
std::string InstanceSocketName(const std::string& executablePath);
// The socket's full path in the user's runtime folder.
std::string InstanceSocketPath(const std::string& executablePath);

// The hand-over message: parameters 1 to n, each followed by CR LF.
std::string EncodeCommandLine(int argc, const char* const* argv);
std::vector<std::string> DecodeCommandLine(std::string_view message);

// An owned file descriptor.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  int get() const { return fd_; }
  int release();
  void reset(int fd = -1);
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// The single-instance check, made once when the guard is created.
//  - first: no copy runs; this one now listens for hand-overs.
//  - rejected: another copy runs; HandOver() sends it this start's message.
//  - alone: the socket could not be set up (reason on standard error); the
//    copy runs without the guard rather than not at all.
class InstanceGuard {
 public:
  enum class State { first, rejected, alone };
  using MessageHandler = std::function<void(const std::string& message)>;

  explicit InstanceGuard(std::string socketPath);
  ~InstanceGuard();
  InstanceGuard(const InstanceGuard&) = delete;
  InstanceGuard& operator=(const InstanceGuard&) = delete;

  State state() const { return state_; }
  bool rejected() const { return state_ == State::rejected; }

  // In the rejected start: sends the message and waits until the running copy
  // has handled it, at most timeoutMs. Throws InstanceError on failure.
  void HandOver(std::string_view message, int timeoutMs = 30000);

  // In the first copy: handles each hand-over on the GLib main loop, inside
  // the error guard; the sender is released once the handler has returned.
  void Listen(MessageHandler handler);

 private:
  struct Connection;
  static gboolean OnListenReady(gint fd, GIOCondition condition, gpointer self);
  static gboolean OnConnectionReady(gint fd, GIOCondition condition, gpointer connection);
  void Accept();
  void Finish(Connection* connection, bool handled);
  bool BindFresh();

  std::string path_;
  State state_ = State::alone;
  UniqueFd socket_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  guint listenSource_ = 0;
  MessageHandler handler_;
  std::vector<std::unique_ptr<Connection>> connections_;
};

}  // namespace vistrel

#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vistrel {

// What the browser may not be sent to, known to the page policy as well as
// to the HTTP service: the service itself while it listens (a page there
// would wait behind the request that asked for it), and, when blocking is
// on, every address inside the machine or its networks. Judged by the
// address's text as the engine reads it; a name is not resolved here.
class AddressFence {
 public:
  explicit AddressFence(bool blockPrivate = false) : blockPrivate_(blockPrivate) {}

  bool blocksPrivate() const { return blockPrivate_; }
  // The service listens at port under these hosts; port 0: it does not.
  void SetService(int port, std::vector<std::string> ownHosts);

  // Whether the browser must not load the address.
  bool Refuses(std::string_view address) const;

 private:
  bool blockPrivate_;
  int servicePort_ = 0;
  std::vector<std::string> ownHosts_;
};

}  // namespace vistrel

#include "server/AddressFence.h"

#include <utility>

#include "server/AddressPolicy.h"

namespace vistrel {

void AddressFence::SetService(int port, std::vector<std::string> ownHosts) {
  servicePort_ = port;
  ownHosts_ = std::move(ownHosts);
}

bool AddressFence::Refuses(std::string_view address) const {
  if (servicePort_ > 0 && IsServiceItself(address, servicePort_, ownHosts_)) return true;
  if (!blockPrivate_) return false;
  const auto parsed = ParseWebAddress(address);
  if (!parsed) return false;  // no http(s) address: the page policy's other rules
  return RangeOfHost(parsed->host) != AddressRange::Public ||
         IsMachineItself(parsed->host, ownHosts_);
}

}  // namespace vistrel

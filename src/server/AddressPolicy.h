#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "server/WebAddress.h"

namespace vistrel {

// Whether the HTTP service may queue an address that a peer sent: http and
// https addresses, addresses without a scheme (loaded as http) and the empty
// text. Every other scheme could make the browser read local files or run
// code, and an address with a NUL byte would not be the address that was
// checked once it reaches a C string.
bool IsServableAddress(std::string_view address);

// Whether loading the address would ask this service itself: an http(s)
// address (or one without a scheme) at the service's port on a loopback or
// unspecified host, "localhost" or a name below it, or one of the machine's
// own hosts (its addresses and name, as given). Such a request would wait in
// line behind the request that asked for it.
//
// The address is read as the engine reads it (ParseWebAddress), so no
// spelling the engine takes for such an address passes as another one.
bool IsServiceItself(std::string_view address, int servicePort,
                     const std::vector<std::string>& ownHosts);

// The kind of network a numeric address belongs to. A service open to a
// network must not fetch anything but Public ones for its callers.
enum class AddressRange {
  Public,
  Loopback,     // 127/8, ::1, and localhost with the names below it
  Private,      // 10/8, 172.16/12, 192.168/16
  LinkLocal,    // 169.254/16, fe80::/10
  SharedNat,    // 100.64/10
  UniqueLocal,  // fc00::/7
  Unspecified,  // 0/8, ::
  Multicast,    // 224/4, ff00::/8
  Reserved,     // 240/4 with the broadcast address
};

// The range of a host as ParseWebAddress gives it: a numeric IPv4 or IPv6
// address (an IPv4 one mapped into IPv6 counts as itself), or a name, which
// is Public unless it is localhost or below it; what a name resolves to is
// judged by its addresses.
AddressRange RangeOfHost(std::string_view host);

// Whether the host (as ParseWebAddress gives it) is this machine by one of
// its own hosts, at any port: its public address reaches what listens on
// every address as well as its loopback does.
bool IsMachineItself(std::string_view host, const std::vector<std::string>& ownHosts);

// Whether the host is a numeric address, which needs no resolving.
bool IsNumericHost(std::string_view host);

}  // namespace vistrel

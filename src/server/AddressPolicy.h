#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vistrel {

// The scheme of an address in lower case, or the empty text when it has none.
// The address is read the way a browser reads it: leading and trailing
// control characters and spaces do not count, and tabs and line breaks are
// dropped wherever they are. "host:port" ("localhost:8080",
// "example.com:80/x") is an address without a scheme.
std::string AddressScheme(std::string_view address);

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
bool IsServiceItself(std::string_view address, int servicePort,
                     const std::vector<std::string>& ownHosts);

}  // namespace vistrel

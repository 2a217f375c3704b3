#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vistrel {

// The scheme of an address in lower case, or the empty text when it has none.
// The address is read the way a browser reads it: leading and trailing
// control characters and spaces do not count, and tabs and line breaks are
// dropped wherever they are. "host:port" ("localhost:8080",
// "example.com:80/x") is an address without a scheme.
std::string AddressScheme(std::string_view address);

// An http or https address as the browser engine reads it: the scheme in
// lower case, the host as the engine would connect to it (a name in lower
// case ASCII, an IPv4 address in dotted form whatever number form it was
// written in, an IPv6 address without its brackets) and the port, the
// scheme's default when none is given.
struct WebAddress {
  std::string scheme;
  std::string host;
  int port = 0;
};

// Reads the address with the URL rules of the engine: surrounding controls
// and spaces dropped, tabs and line breaks dropped anywhere, any run of "/"
// and "\" after "http:" taken as the start of the host, the userinfo
// skipped, the host percent-decoded and its IPv4 number forms read.
// An address without a scheme is read as http, as the service loads it.
// Nothing when it is no http(s) address or the engine would not load it.
std::optional<WebAddress> ParseWebAddress(std::string_view address);

}  // namespace vistrel

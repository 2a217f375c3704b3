#pragma once

#include <string>
#include <string_view>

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

}  // namespace vistrel

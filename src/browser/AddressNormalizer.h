#pragma once

#include <optional>
#include <string>

namespace vistrel {

// An address as people write it, made loadable: surrounding blanks go, and
// an address without a scheme ("www.example.com", "example.com/a",
// "localhost:8080") is loaded as http, as every browser's address bar does.
// Nothing when no address is left.
std::optional<std::string> NormalizeAddress(const std::string& text);

// The scheme of an address in lower case, or empty when it has none.
std::string AddressScheme(const std::string& address);

}  // namespace vistrel

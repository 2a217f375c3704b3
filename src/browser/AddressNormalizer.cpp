#include "browser/AddressNormalizer.h"

#include <cctype>

namespace vistrel {

std::string AddressScheme(const std::string& address) {
  if (address.empty() || !std::isalpha(static_cast<unsigned char>(address[0]))) return {};
  std::size_t i = 1;
  while (i < address.size()) {
    const auto c = static_cast<unsigned char>(address[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') break;
    ++i;
  }
  if (i >= address.size() || address[i] != ':') return {};
  // "host:8080" is a host with a port, not a scheme.
  if (i + 1 < address.size() && std::isdigit(static_cast<unsigned char>(address[i + 1]))) {
    return {};
  }
  std::string scheme = address.substr(0, i);
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return scheme;
}

std::optional<std::string> NormalizeAddress(const std::string& text) {
  const auto begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return std::nullopt;
  // A non-blank character was found above, so this search cannot fail.
  const auto end = text.find_last_not_of(" \t\r\n");
  const std::string address = text.substr(begin, end - begin + 1);
  if (!AddressScheme(address).empty()) return address;
  return "http://" + address;
}

}  // namespace vistrel

// A request as the HTTP service reads it: method, target, content type and
// body, separated by the first three NUL or line-feed bytes. The service
// queues only the addresses that the address policy lets through.

#include <glib.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "server/AddressPolicy.h"
#include "server/FormData.h"

namespace {

using vistrel::AddressScheme;
using vistrel::IsServableAddress;

std::array<std::string_view, 4> Split(std::string_view text) {
  std::array<std::string_view, 4> parts;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::size_t end = text.find_first_of(std::string_view("\0\n", 2));
    parts[i] = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  parts.back() = text;
  return parts;
}

void CheckAddress(std::string_view address) {
  const std::string scheme = AddressScheme(address);
  const bool servable = IsServableAddress(address);
  if (!scheme.empty()) FUZZ_CHECK(g_ascii_isalpha(scheme.front()));
  for (const char c : scheme) {
    FUZZ_CHECK(!g_ascii_isupper(c));
    FUZZ_CHECK(g_ascii_isalnum(c) || c == '+' || c == '-' || c == '.');
  }
  if (servable) FUZZ_CHECK(scheme.empty() || scheme == "http" || scheme == "https");
  if (address.find('\0') != std::string_view::npos) FUZZ_CHECK(!servable);
  FUZZ_CHECK(!IsServableAddress(std::string(address) + '\0' + "x"));

  // Case, tabs and line breaks anywhere, and control characters and spaces
  // around the address must not change how a browser would read its scheme.
  std::string broken(address);
  broken.insert(broken.size() / 2, "\t\r\n");
  FUZZ_CHECK(AddressScheme(broken) == scheme);
  std::string upper(address);
  for (char& c : upper) c = g_ascii_toupper(c);
  FUZZ_CHECK(AddressScheme(upper) == scheme);
  FUZZ_CHECK(AddressScheme(" \x01" + std::string(address) + "\x1f ") == scheme);

  // Whatever follows it, a dangerous scheme stays dangerous.
  for (const char* prefix : {"file:", "JavaScript:", "data:", " \x01java\tscript:"}) {
    FUZZ_CHECK(!IsServableAddress(prefix + std::string(address)));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto [method, target, contentType, body] =
      Split(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string url = vistrel::UrlParameter(method, target, contentType, body);
  CheckAddress(url);
  CheckAddress(target);
  CheckAddress(body);
  return 0;
}

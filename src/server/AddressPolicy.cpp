#include "server/AddressPolicy.h"

#include <glib.h>

namespace vistrel {

namespace {

bool IsControlOrSpace(char c) { return static_cast<unsigned char>(c) <= 0x20; }

bool IsSchemeChar(char c) { return g_ascii_isalnum(c) || c == '+' || c == '-' || c == '.'; }

// A browser looks at the address without these.
std::string Cleaned(std::string_view address) {
  while (!address.empty() && IsControlOrSpace(address.front())) address.remove_prefix(1);
  while (!address.empty() && IsControlOrSpace(address.back())) address.remove_suffix(1);
  std::string out;
  out.reserve(address.size());
  for (const char c : address) {
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = g_ascii_tolower(c);
  return out;
}

// "name:digits" followed by the end, a path, a query or a fragment. Only a
// name that no browser scheme has (a dotted host name, or localhost) counts,
// so a real scheme can never pass as a host.
bool IsHostAndPort(std::string_view name, std::string_view rest) {
  if (name.find('.') == std::string_view::npos && Lower(name) != "localhost") return false;
  std::size_t digits = 0;
  while (digits < rest.size() && g_ascii_isdigit(rest[digits])) ++digits;
  if (digits == 0 || digits > 5) return false;
  return digits == rest.size() || rest[digits] == '/' || rest[digits] == '?' || rest[digits] == '#';
}

}  // namespace

std::string AddressScheme(std::string_view address) {
  const std::string cleaned = Cleaned(address);
  if (cleaned.empty() || !g_ascii_isalpha(cleaned.front())) return {};
  std::size_t end = 1;
  while (end < cleaned.size() && IsSchemeChar(cleaned[end])) ++end;
  if (end >= cleaned.size() || cleaned[end] != ':') return {};
  const std::string_view view(cleaned);
  if (IsHostAndPort(view.substr(0, end), view.substr(end + 1))) return {};
  return Lower(view.substr(0, end));
}

bool IsServableAddress(std::string_view address) {
  if (address.find('\0') != std::string_view::npos) return false;
  const std::string scheme = AddressScheme(address);
  return scheme.empty() || scheme == "http" || scheme == "https";
}

}  // namespace vistrel

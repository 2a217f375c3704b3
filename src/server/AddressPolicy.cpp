/*
 * Judges addresses by scheme and by the host they would reach. AddressScheme() cleans the address
 * and separates a real scheme from a host with a port; both checks build on its answer.
 * IsServiceItself() then completes the address to a full URI, compares the port and leaves the
 * host to IsOwnHost(), which compares numeric addresses by value and names by text.
 */
#include "server/AddressPolicy.h"

#include <arpa/inet.h>
#include <glib.h>
#include <netinet/in.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

namespace vistrel {

namespace {

// The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and count as
// control characters.
bool IsControlOrSpace(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// For the characters after the first; AddressScheme() itself demands a letter at the start.
bool IsSchemeChar(char c) { return g_ascii_isalnum(c) || c == '+' || c == '-' || c == '.'; }

// A browser looks at the address without these.
std::string Cleaned(std::string_view address) {
  while (!address.empty() && IsControlOrSpace(address.front())) address.remove_prefix(1);
  while (!address.empty() && IsControlOrSpace(address.back())) address.remove_suffix(1);
  // Unlike the trimming above, this reaches inside the text: "ht\ttp:" becomes "http:". Inner
  // spaces stay.
  std::string out;
  out.reserve(address.size());
  for (const char c : address) {
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

// Changes ASCII letters only, whatever the locale.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = g_ascii_tolower(c);
  return out;
}

// "name:digits" followed by the end, a path, a query or a fragment. Only a
// name that no browser scheme has (a dotted host name, or localhost) counts,
// so a real scheme can never pass as a host.
bool IsHostAndPort(std::string_view name, std::string_view rest) {
  // In "example.com:80/x" the dot makes the name a host, while "mailto:5" has neither dot nor
  // "localhost" and keeps its scheme.
  if (name.find('.') == std::string_view::npos && Lower(name) != "localhost") return false;
  std::size_t digits = 0;
  while (digits < rest.size() && g_ascii_isdigit(rest[digits])) ++digits;
  if (digits == 0 || digits > 5) return false;
  // The end is tested first, so rest[digits] is read only when it exists.
  return digits == rest.size() || rest[digits] == '/' || rest[digits] == '?' || rest[digits] == '#';
}

// Every form a browser reads as an IPv4 address ("127.1", "0x7f.0.0.1",
// "2130706433") is read here the same way.
std::optional<in_addr> Ipv4(const std::string& host) {
  in_addr address{};
  if (host.empty() || inet_aton(host.c_str(), &address) == 0) return std::nullopt;
  return address;
}

std::optional<in6_addr> Ipv6(const std::string& host) {
  in6_addr address{};
  // Expects the address without square brackets, which is how GUri returns an IPv6 host.
  if (inet_pton(AF_INET6, host.c_str(), &address) != 1) return std::nullopt;
  return address;
}

bool IsLoopbackOrAny(const in_addr& address) {
  const std::uint32_t value = ntohl(address.s_addr);
  return (value >> 24) == 127 || (value >> 24) == 0;
}

bool IsLocalHostName(const std::string& host) {
  // The dot in the suffix keeps a name such as "mylocalhost" out.
  return host == "localhost" || g_str_has_suffix(host.c_str(), ".localhost");
}

// Expects the host in lower case and without a trailing dot. Numeric hosts are settled in their
// own branches; only names reach the text comparison at the end.
bool IsOwnHost(const std::string& host, const std::vector<std::string>& ownHosts) {
  if (IsLocalHostName(host)) return true;
  if (const auto v4 = Ipv4(host)) {
    if (IsLoopbackOrAny(*v4)) return true;
    for (const std::string& own : ownHosts) {
      // Own hosts that are not IPv4 addresses yield nothing here and are passed over.
      const auto other = Ipv4(own);
      if (other && other->s_addr == v4->s_addr) return true;
    }
    return false;
  }
  if (const auto v6 = Ipv6(host)) {
    if (IN6_IS_ADDR_LOOPBACK(&*v6) || IN6_IS_ADDR_UNSPECIFIED(&*v6)) return true;
    if (IN6_IS_ADDR_V4MAPPED(&*v6)) {
      in_addr mapped{};
      std::memcpy(&mapped, &v6->s6_addr[12], sizeof mapped);
      char text[INET_ADDRSTRLEN] = {};
      inet_ntop(AF_INET, &mapped, text, sizeof text);
      return IsOwnHost(text, ownHosts);
    }
    for (const std::string& own : ownHosts) {
      const auto other = Ipv6(own);
      if (other && IN6_ARE_ADDR_EQUAL(&*other, &*v6)) return true;
    }
    return false;
  }
  for (const std::string& own : ownHosts) {
    if (Lower(own) == host) return true;
  }
  return false;
}

// Lets unique_ptr drop the reference that g_uri_parse() returned.
struct UriFree {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};

}  // namespace

std::string AddressScheme(std::string_view address) {
  const std::string cleaned = Cleaned(address);
  if (cleaned.empty() || !g_ascii_isalpha(cleaned.front())) return {};
  std::size_t end = 1;
  while (end < cleaned.size() && IsSchemeChar(cleaned[end])) ++end;
  // In "example.com/x:y" the scan stops at the slash, so the later colon does not make a scheme.
  if (end >= cleaned.size() || cleaned[end] != ':') return {};
  const std::string_view view(cleaned);
  if (IsHostAndPort(view.substr(0, end), view.substr(end + 1))) return {};
  return Lower(view.substr(0, end));
}

bool IsServableAddress(std::string_view address) {
  // Must look at the address as sent: cleaning strips NUL bytes at both ends and would hide them.
  if (address.find('\0') != std::string_view::npos) return false;
  const std::string scheme = AddressScheme(address);
  return scheme.empty() || scheme == "http" || scheme == "https";
}

bool IsServiceItself(std::string_view address, int servicePort,
                     const std::vector<std::string>& ownHosts) {
  const std::string scheme = AddressScheme(address);
  // The browser does not ask an HTTP service for these.
  if (!scheme.empty() && scheme != "http" && scheme != "https") return false;
  std::string cleaned = Cleaned(address);
  if (scheme.empty()) {
    // Loaded as http, like the browser does.
    cleaned = (g_str_has_prefix(cleaned.c_str(), "//") ? "http:" : "http://") + cleaned;
  }
  std::unique_ptr<GUri, UriFree> uri(g_uri_parse(cleaned.c_str(), G_URI_FLAGS_NONE, nullptr));
  if (!uri || !g_uri_get_host(uri.get())) return false;
  int port = g_uri_get_port(uri.get());
  if (port < 0) port = Lower(g_uri_get_scheme(uri.get())) == "https" ? 443 : 80;
  if (port != servicePort) return false;
  // Brings the host to the form IsOwnHost() expects: "LOCALHOST." is compared as "localhost".
  std::string host = Lower(g_uri_get_host(uri.get()));
  while (!host.empty() && host.back() == '.') host.pop_back();
  return IsOwnHost(host, ownHosts);
}

}  // namespace vistrel

/*
 * Sorts hosts by network range and recognises those that mean this machine. RangeOfHost classifies
 * by number through RangeOf, while IsServiceItself and IsMachineItself compare with the machine's
 * own hosts in IsOwnHost. These three strip trailing dots first, so "localhost." is treated like
 * the plain spelling. Nothing here resolves names, and no state is kept between calls.
 */
#include "server/AddressPolicy.h"

#include <arpa/inet.h>
#include <glib.h>
#include <netinet/in.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

#include "server/WebAddress.h"

namespace vistrel {

namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = g_ascii_tolower(c);
  return out;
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
  if (inet_pton(AF_INET6, host.c_str(), &address) != 1) return std::nullopt;
  return address;
}

bool IsLoopbackOrAny(const in_addr& address) {
  const std::uint32_t value = ntohl(address.s_addr);
  return (value >> 24) == 127 || (value >> 24) == 0;
}

AddressRange RangeOf(const in_addr& address) {
  const std::uint32_t v = ntohl(address.s_addr);
  const auto in = [v](std::uint32_t net, int bits) {
    return (v >> (32 - bits)) == (net >> (32 - bits));
  };
  if (in(0x7F000000, 8)) return AddressRange::Loopback;
  if (in(0x00000000, 8)) return AddressRange::Unspecified;
  if (in(0x0A000000, 8) || in(0xAC100000, 12) || in(0xC0A80000, 16)) return AddressRange::Private;
  if (in(0xA9FE0000, 16)) return AddressRange::LinkLocal;
  if (in(0x64400000, 10)) return AddressRange::SharedNat;
  if (in(0xE0000000, 4)) return AddressRange::Multicast;
  if (in(0xF0000000, 4)) return AddressRange::Reserved;
  return AddressRange::Public;
}

bool IsLocalHostName(const std::string& host) {
  // The dot in the suffix keeps a name such as notlocalhost from matching.
  return host == "localhost" || g_str_has_suffix(host.c_str(), ".localhost");
}

// Expects the host in lower case and without trailing dots. A numeric host is settled in its own
// branch and is not compared with the names.
bool IsOwnHost(const std::string& host, const std::vector<std::string>& ownHosts) {
  if (IsLocalHostName(host)) return true;
  if (const auto v4 = Ipv4(host)) {
    if (IsLoopbackOrAny(*v4)) return true;
    for (const std::string& own : ownHosts) {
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

}  // namespace

bool IsServableAddress(std::string_view address) {
  if (address.find('\0') != std::string_view::npos) return false;
  const std::string scheme = AddressScheme(address);
  return scheme.empty() || scheme == "http" || scheme == "https";
}

bool IsServiceItself(std::string_view address, int servicePort,
                     const std::vector<std::string>& ownHosts) {
  const auto parsed = ParseWebAddress(address);
  if (!parsed || parsed->port != servicePort) return false;
  std::string host = parsed->host;
  while (!host.empty() && host.back() == '.') host.pop_back();
  return IsOwnHost(host, ownHosts);
}

AddressRange RangeOfHost(std::string_view hostText) {
  std::string host(hostText);
  while (!host.empty() && host.back() == '.') host.pop_back();
  if (IsLocalHostName(Lower(host))) return AddressRange::Loopback;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return RangeOf(v4);
  const auto v6 = Ipv6(host);
  if (!v6) return AddressRange::Public;
  const std::uint8_t* b = v6->s6_addr;
  if (IN6_IS_ADDR_V4MAPPED(&*v6)) {
    in_addr mapped{};
    std::memcpy(&mapped, &b[12], sizeof mapped);
    return RangeOf(mapped);
  }
  if (IN6_IS_ADDR_LOOPBACK(&*v6)) return AddressRange::Loopback;
  if (IN6_IS_ADDR_UNSPECIFIED(&*v6)) return AddressRange::Unspecified;
  if (b[0] == 0xFF) return AddressRange::Multicast;
  // The mask ignores the lowest bit, so 0xFC and 0xFD both match.
  if ((b[0] & 0xFE) == 0xFC) return AddressRange::UniqueLocal;
  // fec0::/10, the site-local range that unique-local replaced, too.
  if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) return AddressRange::LinkLocal;
  // The top two bits of the second byte decide: 0xBF still gives 0x80, while 0xC0 gives 0xC0.
  if (b[0] == 0xFE && (b[1] & 0xC0) == 0xC0) return AddressRange::UniqueLocal;
  return AddressRange::Public;
}

bool IsMachineItself(std::string_view hostText, const std::vector<std::string>& ownHosts) {
  std::string host = Lower(hostText);
  while (!host.empty() && host.back() == '.') host.pop_back();
  return IsOwnHost(host, ownHosts);
}

bool IsNumericHost(std::string_view hostText) {
  const std::string host(hostText);
  in_addr v4{};
  return inet_pton(AF_INET, host.c_str(), &v4) == 1 || Ipv6(host).has_value();
}

}  // namespace vistrel

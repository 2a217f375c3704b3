/*
 * Reduces the text of a web address to a scheme, a host in one canonical spelling and a port.
 * ParseWebAddress cleans the text, takes the scheme from AddressScheme, cuts out the part before
 * the path and splits off userinfo and port. Host then decodes the host name, maps it to ASCII and
 * hands it to Ipv4Host when its last part is a number. The order matters, because each check
 * relies on the text the step before has produced.
 */
#include "server/WebAddress.h"

#include <arpa/inet.h>
#include <glib.h>
#include <netinet/in.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace vistrel {

namespace {

// The cast matters where char is signed: a byte of 0x80 or more would otherwise be negative and
// count as a control.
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
  // Five digits still let 99999 through; ParseWebAddress checks the range. With no digits, or more
  // than five, the name is taken as a scheme.
  if (digits == 0 || digits > 5) return false;
  return digits == rest.size() || rest[digits] == '/' || rest[digits] == '?' || rest[digits] == '#';
}

// Decodes once only: "%2541" becomes "%41" and stays so. A "%" without two hex digits after it is
// kept as it is.
std::string PercentDecoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && g_ascii_isxdigit(text[i + 1]) &&
        g_ascii_isxdigit(text[i + 2])) {
      out += static_cast<char>(g_ascii_xdigit_value(text[i + 1]) * 16 +
                               g_ascii_xdigit_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// A host the engine refuses outright.
bool HasForbiddenCodePoint(const std::string& host) {
  // Tested after decoding, so a host written with "%2F" is refused for its "/".
  static constexpr std::string_view kForbidden = " #%/:<>?@[\\]^|";
  for (const char c : host) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x1F || u == 0x7F || kForbidden.find(c) != std::string_view::npos) return true;
  }
  return false;
}

// The result has at least one part, so callers may use back(). One trailing dot is ignored:
// "1.2.3.4." gives four parts, while "1..2" keeps its empty middle part.
std::vector<std::string> DotParts(const std::string& host) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = host.find('.', start);
    parts.push_back(host.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
  return parts;
}

// One part of an IPv4 host: decimal, octal after a leading 0, hex after 0x.
std::optional<std::uint64_t> Ipv4Number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  int base = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    base = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    base = 8;
    part.remove_prefix(1);
  }
  if (part.empty()) return 0;
  std::uint64_t value = 0;
  for (const char c : part) {
    const int digit = base == 16 ? g_ascii_xdigit_value(c) : g_ascii_digit_value(c);
    if (digit < 0 || digit >= base) return std::nullopt;
    value = value * base + digit;
    // Held at 2^32, the value cannot overflow however many digits follow, and the loop still
    // checks each of them.
    if (value > 0xFFFFFFFFull) value = 0x100000000ull;  // too large either way
  }
  return value;
}

// Decides whether a host has to be an IPv4 address. "foo.1" does, and Ipv4Host then refuses it for
// "foo". Decimal digits alone suffice, even "09", which Ipv4Number refuses as octal.
bool EndsInANumber(const std::string& host) {
  const std::vector<std::string> parts = DotParts(host);
  const std::string& last = parts.back();
  if (last.empty()) return false;
  bool digits = true;
  for (const char c : last) digits = digits && g_ascii_isdigit(c);
  if (digits) return true;
  return last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X') &&
         Ipv4Number(last).has_value();
}

std::optional<std::string> Ipv4Host(const std::string& host) {
  const std::vector<std::string> parts = DotParts(host);
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (const std::string& part : parts) {
    const auto number = Ipv4Number(part);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  // The last number fills all the bytes the others leave. "127.1" has two numbers, so the last may
  // take 8 * (5 - 2) = 24 bits; 127 is shifted by 24 and 1 is added, giving 127.0.0.1.
  const std::size_t lastBits = 8 * (5 - numbers.size());
  if (numbers.back() >= (std::uint64_t{1} << lastBits)) return std::nullopt;
  std::uint64_t value = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) value += numbers[i] << (8 * (3 - i));
  in_addr address{};
  address.s_addr = htonl(static_cast<std::uint32_t>(value));
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address, text, sizeof text);
  return std::string(text);
}

struct GFreeText {
  void operator()(char* text) const { g_free(text); }
};

std::optional<std::string> Host(std::string_view raw) {
  if (raw.empty()) return std::nullopt;
  if (raw.front() == '[') {
    if (raw.size() < 3 || raw.back() != ']') return std::nullopt;
    std::string inner(raw.substr(1, raw.size() - 2));
    in6_addr address{};
    // Parsing and printing again gives an address one spelling: "0:0:0:0:0:0:0:1" becomes "::1".
    if (inet_pton(AF_INET6, inner.c_str(), &address) != 1) return std::nullopt;
    char text[INET6_ADDRSTRLEN] = {};
    inet_ntop(AF_INET6, &address, text, sizeof text);
    return std::string(text);
  }
  const std::string decoded = PercentDecoded(raw);
  if (decoded.empty()) return std::nullopt;
  std::string host;
  bool ascii = true;
  for (const char c : decoded) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    host = decoded;
    for (char& c : host) c = g_ascii_tolower(c);
  } else {
    // Full-width digits and dots, and other look-alikes, map to ASCII first.
    if (!g_utf8_validate(decoded.data(), static_cast<gssize>(decoded.size()), nullptr)) {
      return std::nullopt;
    }
    std::unique_ptr<char, GFreeText> mapped(g_hostname_to_ascii(decoded.c_str()));
    if (!mapped) return std::nullopt;
    host = mapped.get();
    for (char& c : host) c = g_ascii_tolower(c);
  }
  if (host.empty() || HasForbiddenCodePoint(host)) return std::nullopt;
  // Comes after decoding and mapping, so an IPv4 address written with escapes or full-width digits
  // is still read as one.
  if (EndsInANumber(host)) return Ipv4Host(host);
  return host;
}

}  // namespace

std::string AddressScheme(std::string_view address) {
  const std::string cleaned = Cleaned(address);
  if (cleaned.empty() || !g_ascii_isalpha(cleaned.front())) return {};
  std::size_t end = 1;
  while (end < cleaned.size() && IsSchemeChar(cleaned[end])) ++end;
  // The scan stops at the first character no scheme may hold, so in "example.com/a:b" the "/" ends
  // it and there is no scheme.
  if (end >= cleaned.size() || cleaned[end] != ':') return {};
  const std::string_view view(cleaned);
  if (IsHostAndPort(view.substr(0, end), view.substr(end + 1))) return {};
  return Lower(view.substr(0, end));
}

std::optional<WebAddress> ParseWebAddress(std::string_view address) {
  std::string text = Cleaned(address);
  WebAddress out;
  const std::string scheme = AddressScheme(text);
  std::string_view rest(text);
  if (scheme.empty()) {
    out.scheme = "http";
  } else if (scheme == "http" || scheme == "https") {
    out.scheme = scheme;
    // The scheme's length fits here only because text is already cleaned; the 1 is for the colon.
    rest.remove_prefix(scheme.size() + 1);
  } else {
    return std::nullopt;
  }
  while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
  // The authority is cut off before the search for "@", so an "@" in the path or query is not
  // taken for userinfo. Within it the last "@" counts: "a@b@c" has the host "c".
  const std::size_t end = rest.find_first_of("/\\?#");
  std::string_view authority = rest.substr(0, end);
  const std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) authority.remove_prefix(at + 1);
  // The port follows the last colon outside the brackets of an IPv6 host.
  std::string_view hostText = authority;
  std::string_view portText;
  const std::size_t close = authority.rfind(']');
  const std::size_t colon = authority.rfind(':');
  // "[::1]:8080" has its last colon after the bracket and is split there; in "[::1]" it lies
  // inside and there is no port.
  if (colon != std::string_view::npos && (close == std::string_view::npos || colon > close)) {
    hostText = authority.substr(0, colon);
    portText = authority.substr(colon + 1);
  }
  const auto host = Host(hostText);
  if (!host) return std::nullopt;
  out.host = *host;
  out.port = out.scheme == "https" ? 443 : 80;
  // The range is checked after each digit, so a long port cannot overflow. "host:" with nothing
  // after the colon keeps the default.
  if (!portText.empty()) {
    long port = 0;
    for (const char c : portText) {
      if (!g_ascii_isdigit(c)) return std::nullopt;
      port = port * 10 + (c - '0');
      if (port > 65535) return std::nullopt;
    }
    out.port = static_cast<int>(port);
  }
  return out;
}

}  // namespace vistrel

// Address extraction from dropped or pasted text.

#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "intake/ExtractUrls.h"

namespace {

bool StartsWithCaseless(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         g_ascii_strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

// What the header's pattern finds, by GLib's engine on bytes.
std::string ByPattern(std::string_view text) {
  static GRegex* const regex =
      g_regex_new(vistrel::kAddressPattern, G_REGEX_RAW, G_REGEX_MATCH_DEFAULT, nullptr);
  FUZZ_CHECK(regex != nullptr);
  std::string result;
  GMatchInfo* info = nullptr;
  g_regex_match_full(regex, text.data(), static_cast<gssize>(text.size()), 0, G_REGEX_MATCH_DEFAULT,
                     &info, nullptr);
  for (; g_match_info_matches(info); g_match_info_next(info, nullptr)) {
    int start = 0;
    int end = 0;
    g_match_info_fetch_pos(info, 0, &start, &end);
    const std::string_view match = text.substr(start, end - start);
    if (StartsWithCaseless(match, "www.")) result += "http://";
    for (const char c : match) {
      if (c != '"') result += c;
    }
    result += "\r\n";
  }
  g_match_info_free(info);
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string found = vistrel::ExtractUrls(text);
  // GLib's engine is slow and runs out of stack on long addresses, reads bytes
  // above 0x7F as Latin-1 characters and the vertical tab as a blank. Under
  // the header's ASCII reading, 0x01 is in the same classes as those bytes.
  if (text.size() <= 4096) {
    std::string ascii(text);
    for (char& c : ascii) {
      if (static_cast<unsigned char>(c) >= 0x80 || c == '\v') c = '\x01';
    }
    FUZZ_CHECK(vistrel::ExtractUrls(ascii) == ByPattern(ascii));
  }

  // Addresses lose their double quotes, so they are looked for in the text
  // without them, one after the other.
  std::string unquoted;
  for (const char c : text) {
    if (c != '"') unquoted += c;
  }
  std::size_t searchFrom = 0;
  std::string_view rest = found;
  while (!rest.empty()) {
    const std::size_t end = rest.find("\r\n");
    FUZZ_CHECK(end != std::string_view::npos);
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end + 2);

    FUZZ_CHECK(line.find_first_of(" \t\n\r\f\"") == std::string_view::npos);
    // "http://" is put only in front of an address that starts with "www.".
    if (line.substr(0, 7) == "http://" && StartsWithCaseless(line.substr(7), "www.")) {
      line.remove_prefix(7);
    }
    FUZZ_CHECK(StartsWithCaseless(line, "http://") || StartsWithCaseless(line, "ftp://") ||
               StartsWithCaseless(line, "www."));
    const std::size_t at = unquoted.find(line, searchFrom);
    FUZZ_CHECK(at != std::string::npos);
    searchFrom = at + line.size();
  }
  return 0;
}

/*
 * Turns text into its escaped form in one pass: bytes below 0x80 are judged by value, the rest are
 * decoded as UTF-8 first, and each round moves past exactly what it wrote out.
 */
#include "base/LogText.h"

#include <glib.h>

#include <cstdio>

namespace vistrel {

namespace {

void AppendHex(std::string& out, const char* format, unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, format, value);
  out += text;
}

}  // namespace

std::string EscapeControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const char* at = text.data();
  const char* const end = text.data() + text.size();
  while (at < end) {
    const auto byte = static_cast<unsigned char>(*at);
    if (byte < 0x80) {
      switch (byte) {
        case '\r':
          out += "\\r";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\t':
          out += "\\t";
          break;
        default:
          if (byte < 0x20 || byte == 0x7F) {
            AppendHex(out, "\\x%02x", byte);
          } else {
            out += static_cast<char>(byte);
          }
      }
      ++at;
      continue;
    }
    // The length keeps decoding inside the view. -1 means an invalid sequence, -2 one cut off by
    // the end; either way one byte is consumed, so valid text after it survives.
    const gunichar c = g_utf8_get_char_validated(at, end - at);
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      AppendHex(out, "\\x%02x", byte);
      ++at;
      continue;
    }
    const char* next = g_utf8_next_char(at);
    if ((c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029) {
      AppendHex(out, "\\u%04x", c);
    } else {
      out.append(at, next);
    }
    at = next;
  }
  return out;
}

}  // namespace vistrel

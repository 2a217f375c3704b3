/*
 * Converts text between UTF-8, Windows-1252 and UTF-16 in either byte order. EightBitToUtf8()
 * picks the reading for 8-bit text and falls back to Windows1252ToUtf8(), which leaves runs of
 * assigned bytes to GLib and writes the rest itself. The UTF-16 functions work unit by unit and
 * combine or split surrogate pairs themselves.
 */
#include "intake/TextEncoding.h"

#include <glib.h>

#include <cstdint>
#include <memory>

#include "base/Error.h"
#include "base/GObjectPtr.h"

namespace vistrel {

namespace {

// Used when reading UTF-16; in the other direction g_utf8_make_valid() puts in the same character.
constexpr char32_t kReplacement = 0xFFFD;

// Windows1252ToUtf8() writes these itself, so Convert1252() is never given one.
bool Unassigned1252(unsigned char byte) {
  return byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
}

std::string Convert1252(std::string_view run) {
  // Empty runs are normal: they arise between two neighbouring unassigned bytes and at either end
  // of the text.
  if (run.empty()) return {};
  gsize written = 0;
  GError* raw = nullptr;
  GTextPtr converted(g_convert(run.data(), static_cast<gssize>(run.size()), "UTF-8", "WINDOWS-1252",
                               nullptr, &written, &raw));
  GErrorPtr error(raw);
  if (!converted) throw Error(std::string("Zeichensatz nicht lesbar: ") + error->message);
  // The length comes from the converter rather than from a terminator, so a NUL in the run does
  // not cut the text.
  return std::string(converted.get(), written);
}

void AppendUtf8(std::string& out, char32_t c) {
  // GLib writes up to six bytes and no terminator, so the returned length decides what is
  // appended.
  char buffer[6];
  const gint length = g_unichar_to_utf8(static_cast<gunichar>(c), buffer);
  out.append(buffer, static_cast<std::size_t>(length));
}

// The unit 0x20AC is written as 20 AC in big-endian order and as AC 20 otherwise.
void AppendUtf16Unit(std::string& out, std::uint16_t unit, bool bigEndian) {
  const char high = static_cast<char>(unit >> 8);
  const char low = static_cast<char>(unit & 0xFF);
  out += bigEndian ? high : low;
  out += bigEndian ? low : high;
}

}  // namespace

std::string Windows1252ToUtf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size() + bytes.size() / 8);
  // Everything before runStart is already in the output. The bytes 61 81 62 give the run "a", then
  // C2 81, then the run "b".
  std::size_t runStart = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (!Unassigned1252(byte)) continue;
    text += Convert1252(bytes.substr(runStart, i - runStart));
    text += static_cast<char>(0xC2);  // U+0080..U+009F in UTF-8
    text += static_cast<char>(byte);
    runStart = i + 1;
  }
  // The rest after the last unassigned byte, or the whole text when there was none.
  text += Convert1252(bytes.substr(runStart));
  return text;
}

std::string EightBitToUtf8(std::string_view bytes) {
  // One invalid byte decides for the whole piece: 63 E9 is not UTF-8, so E9 is read as
  // Windows-1252 and becomes C3 A9.
  if (g_utf8_validate_len(bytes.data(), bytes.size(), nullptr)) return std::string(bytes);
  return Windows1252ToUtf8(bytes);
}

std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
  // Needs two bytes from the given position on. The unsigned casts keep bytes from 0x80 up from
  // turning negative before the shift.
  const auto unitAt = [&](std::size_t at) -> char32_t {
    const auto first = static_cast<unsigned char>(bytes[at]);
    const auto second = static_cast<unsigned char>(bytes[at + 1]);
    return bigEndian ? (first << 8 | second) : (second << 8 | first);
  };
  const auto isHigh = [](char32_t u) { return u >= 0xD800 && u <= 0xDBFF; };
  const auto isLow = [](char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; };
  std::string text;
  text.reserve(bytes.size());
  std::size_t i = 0;
  while (i + 1 < bytes.size()) {
    char32_t c = unitAt(i);
    i += 2;
    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. When no low half follows, only the
    // high unit is consumed and the next one is read on its own.
    if (isHigh(c) && i + 1 < bytes.size() && isLow(unitAt(i))) {
      c = 0x10000 + ((c - 0xD800) << 10) + (unitAt(i) - 0xDC00);
      i += 2;
    } else if (isHigh(c) || isLow(c)) {
      c = kReplacement;
    }
    AppendUtf8(text, c);
  }
  if (i < bytes.size()) AppendUtf8(text, kReplacement);
  return text;
}

std::string Utf8ToUtf16(std::string_view text, bool bigEndian) {
  GTextPtr valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
  std::string bytes;
  // Enough for the largest case: an ASCII byte grows to two, and longer sequences need no more
  // than twice their size.
  bytes.reserve(text.size() * 2);
  for (const gchar* p = valid.get(); *p; p = g_utf8_next_char(p)) {
    const gunichar c = g_utf8_get_char(p);
    if (c < 0x10000) {
      AppendUtf16Unit(bytes, static_cast<std::uint16_t>(c), bigEndian);
    } else {
      // The reverse of the pairing in Utf16ToUtf8(): U+1F600 leaves 0xF600, whose upper bits give
      // D83D and whose lower ten bits give DE00.
      const gunichar v = c - 0x10000;
      AppendUtf16Unit(bytes, static_cast<std::uint16_t>(0xD800 + (v >> 10)), bigEndian);
      AppendUtf16Unit(bytes, static_cast<std::uint16_t>(0xDC00 + (v & 0x3FF)), bigEndian);
    }
  }
  return bytes;
}

}  // namespace vistrel

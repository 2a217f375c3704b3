/*
 * Converts between the text of a stored setting and a typed value. Parsing first looks for a kind
 * prefix and then hands the rest to the reader for that kind; a payload that does not fit sets the
 * damaged flag instead of throwing, so the caller chooses the fallback. Formatting puts a kind in
 * front, so text that itself looks like "dword:5" reads back as text.
 */
#include "settings/StoredValue.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace vistrel {

StoredValue StoredValue::Integer(std::int32_t value) {
  StoredValue v;
  v.kind = ValueKind::DWord;
  v.dword = value;
  return v;
}

StoredValue StoredValue::Text(std::string value) {
  StoredValue v;
  v.kind = ValueKind::Sz;
  v.text = std::move(value);
  return v;
}

StoredValue StoredValue::Bytes(std::vector<std::uint8_t> value) {
  StoredValue v;
  v.kind = ValueKind::Binary;
  v.bytes = std::move(value);
  return v;
}

namespace {

// Digits, underscores and parentheses count only after a leading lower-case letter, so "8080:x"
// has no prefix and stays text.
bool IsPrefixChar(char c, bool first) {
  if (c >= 'a' && c <= 'z') return true;
  if (first) return false;
  return c == '_' || (c >= '0' && c <= '9') || c == '(' || c == ')';
}

// Length of the kind prefix including ':', or 0 when the text has none.
std::size_t PrefixLength(const std::string& raw) {
  std::size_t i = 0;
  while (i < raw.size() && IsPrefixChar(raw[i], i == 0)) ++i;
  // The word must run right up to a colon: "C:/dir" stops at its capital letter with i at 0 and
  // stays text whole.
  if (i == 0 || i >= raw.size() || raw[i] != ':') return 0;
  if (raw.compare(i, 3, "://") == 0) return 0;
  return i + 1;
}

bool ParseDword(const std::string& text, std::int32_t& out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long long parsed = std::strtoll(text.c_str(), &end, 10);
  // strtoll stops at the first character it cannot use, so for "12px" end points at "p" and the
  // value is refused.
  if (errno != 0 || *end != '\0' || end == text.c_str()) return false;
  // strtoll itself would skip leading blanks and accept a plus sign; a minus sign is still
  // allowed.
  if (text[0] == ' ' || text[0] == '\t' || text[0] == '+') return false;
  // Parsing in 64 bits lets 2147483648 be refused rather than wrapped. On failure out keeps its
  // previous value.
  if (parsed < std::numeric_limits<std::int32_t>::min() ||
      parsed > std::numeric_limits<std::int32_t>::max()) {
    return false;
  }
  out = static_cast<std::int32_t>(parsed);
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ParseHex(const std::string& text, std::vector<std::uint8_t>& out) {
  out.clear();
  if (text.empty()) return true;
  std::size_t i = 0;
  while (true) {
    // Two digits must follow the start and each comma, so "0a,ff" gives 10 and 255 while "0a,"
    // fails here. Pairs read before a failure stay in out.
    if (i + 2 > text.size()) return false;
    const int hi = HexDigit(text[i]);
    const int lo = HexDigit(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    i += 2;
    if (i == text.size()) return true;
    if (text[i] != ',') return false;
    ++i;
  }
}

}  // namespace

StoredValue ParseStoredValue(const std::string& raw) {
  const std::size_t length = PrefixLength(raw);
  if (length == 0) return StoredValue::Text(raw);
  const std::string kind = raw.substr(0, length - 1);
  const std::string payload = raw.substr(length);
  StoredValue value;
  if (kind == "sz") {
    value = StoredValue::Text(payload);
  } else if (kind == "expand_sz") {
    value = StoredValue::Text(payload);
    // Set after the assignment, because Text marks the value as Sz.
    value.kind = ValueKind::ExpandSz;
  } else if (kind == "dword") {
    value.kind = ValueKind::DWord;
    value.damaged = !ParseDword(payload, value.dword);
  } else if (kind == "hex") {
    value.kind = ValueKind::Binary;
    value.damaged = !ParseHex(payload, value.bytes);
  } else {
    value.kind = ValueKind::Unknown;
    // The payload itself is not kept, only whether there was one.
    value.emptyPayload = payload.empty();
  }
  return value;
}

std::string FormatStoredValue(const StoredValue& value) {
  switch (value.kind) {
    case ValueKind::DWord:
      return "dword:" + std::to_string(value.dword);
    case ValueKind::Sz:
      return "sz:" + value.text;
    case ValueKind::ExpandSz:
      return "expand_sz:" + value.text;
    case ValueKind::Binary: {
      std::string out = "hex:";
      char digits[4];
      for (std::size_t i = 0; i < value.bytes.size(); ++i) {
        std::snprintf(digits, sizeof digits, "%02x", value.bytes[i]);
        if (i > 0) out += ',';
        out += digits;
      }
      return out;
    }
    case ValueKind::Unknown:
      break;
  }
  return "sz:" + value.text;
}

}  // namespace vistrel

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vistrel {

// The four kinds a stored value carries, as "kind:payload" in the key file.
// Unknown covers a kind prefix this program does not know; such a value
// exists but cannot be read as anything.
enum class ValueKind { DWord, Sz, ExpandSz, Binary, Unknown };

struct StoredValue {
  ValueKind kind = ValueKind::Sz;
  std::string text;                 // Sz and ExpandSz
  std::int32_t dword = 0;           // DWord
  std::vector<std::uint8_t> bytes;  // Binary
  bool damaged = false;             // payload does not fit its kind
  bool emptyPayload = false;        // Unknown: nothing after the prefix

  static StoredValue Integer(std::int32_t value);
  static StoredValue Text(std::string value);
  static StoredValue Bytes(std::vector<std::uint8_t> value);
};

// Parses the text after "key=" (already unescaped). A value without a kind
// prefix is text, so that a hand edit such as "Loglevel=7" works. A prefix is
// a lower-case word followed by ':' (not "://", which starts an address).
StoredValue ParseStoredValue(const std::string& raw);

// The "kind:payload" text of a value; Unknown values are never written.
std::string FormatStoredValue(const StoredValue& value);

}  // namespace vistrel

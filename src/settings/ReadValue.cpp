/*
 * Turns a parsed StoredValue into an integer, a text or a double, or into nothing when it does not
 * fit. Each reader picks its path by the value's kind; dwords and bytes count only when not marked
 * damaged. Text that should hold a number goes on to ParseDecimal or ParseUserFloat.
 */
#include "settings/ReadValue.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "settings/UserNumbers.h"

namespace vistrel {

namespace {

bool IsText(const StoredValue& value) {
  return value.kind == ValueKind::Sz || value.kind == ValueKind::ExpandSz;
}

std::optional<std::int32_t> ParseDecimal(const std::string& text) {
  std::string t = text;
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.erase(0, 1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
  if (t.empty()) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(t.c_str(), &end, 10);
  // strtoll stops at the first character it cannot use, so "12px" leaves end at the p and is
  // refused.
  if (errno != 0 || *end != '\0') return std::nullopt;
  // long long is wider than 32 bits: 3000000000 parses without an error and has to be refused
  // here.
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

}  // namespace

std::optional<std::int32_t> ReadAsInteger(const StoredValue& value) {
  if (value.kind == ValueKind::DWord && !value.damaged) return value.dword;
  if (IsText(value)) return ParseDecimal(value.text);
  return std::nullopt;
}

std::optional<std::string> ReadAsText(const StoredValue& value) {
  if (IsText(value)) return value.text;
  if (value.kind == ValueKind::Binary && !value.damaged && value.bytes.empty()) return "";
  if (value.kind == ValueKind::Unknown && value.emptyPayload) return "";
  return std::nullopt;
}

std::optional<double> ReadAsFloat(const StoredValue& value, std::string_view separator) {
  std::optional<double> number;
  if (value.kind == ValueKind::Binary && !value.damaged && value.bytes.size() == sizeof(double)) {
    // Stored little-endian, as the machine keeps doubles.
    double stored;
    std::memcpy(&stored, value.bytes.data(), sizeof stored);
    number = stored;
  } else if (value.kind == ValueKind::DWord && !value.damaged) {
    number = value.dword;
  } else if (IsText(value)) {
    // The point is tried first, so text that parses with it reads the same in every locale.
    number = ParseUserFloat(value.text, ".");
    if (!number) number = ParseUserFloat(value.text, separator);
  }
  if (number && !std::isfinite(*number)) return std::nullopt;
  return number;
}

}  // namespace vistrel

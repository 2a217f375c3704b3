/*
 * Turns doubles into display text and into whole numbers. Both functions settle NaN and infinite
 * values first, so the digit handling and arithmetic after that see finite input only.
 */
#include "base/NumberFormat.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace vistrel {

std::string FormatGeneral(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  if (value == 0) return "0";

  // %.14e rounds to 15 significant digits once; the digits and the exponent
  // are then laid out by hand so that the layout does not depend on printf's
  // own choice between fixed and exponent form.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.14e", value);
  std::string digits;
  const char* p = buffer;
  const bool negative = *p == '-';
  if (negative) ++p;
  // Keeping only the digits drops the separator, whatever the locale made of it.
  for (; *p && *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9') digits += *p;
  }
  const int exponent = std::atoi(p + 1);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  const char* separator = std::localeconv()->decimal_point;
  if (!separator || !*separator) separator = ".";

  std::string text = negative ? "-" : "";
  // The exponent places the separator: 1234.5 has digits 12345 and exponent 3, so four digits
  // stand before it; 0.00012 has digits 12 and exponent -4, so three zeros follow it.
  if (exponent < -4 || exponent >= 15) {
    text += digits[0];
    if (digits.size() > 1) text += separator + digits.substr(1);
    text += "E" + std::to_string(exponent);
  } else if (exponent < 0) {
    text += "0";
    text += separator;
    text += std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  } else {
    const auto integerDigits = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= integerDigits) {
      text += digits + std::string(integerDigits - digits.size(), '0');
    } else {
      text += digits.substr(0, integerDigits) + separator + digits.substr(integerDigits);
    }
  }
  return text;
}

long long RoundHalfEven(double value) {
  if (std::isnan(value)) return 0;
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  // The largest long long has no exact double, so 2^63 itself must be caught here; -2^63 is
  // representable and passes the next check.
  if (value >= kLimit) return std::numeric_limits<long long>::max();
  if (value < -kLimit) return std::numeric_limits<long long>::min();
  const double lower = std::floor(value);
  const double fraction = value - lower;  // exact for every double
  double result = lower;
  // A tie goes up only from an odd floor, below zero too: -2.5 has floor -3 and gives -2.
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(lower, 2.0) != 0)) result = lower + 1;
  return static_cast<long long>(result);
}

}  // namespace vistrel

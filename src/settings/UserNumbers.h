#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/Error.h"

namespace vistrel {

// Decimal numbers as the user writes them, with the locale's separator.

// A text that is no decimal number. The text is kept apart so that the
// interface can word the message in its own language.
class NotAFloatError : public Error {
 public:
  explicit NotAFloatError(std::string text);
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// The text without the blanks and tabs around it.
std::string_view TrimBlanks(std::string_view text);
// An ASCII decimal digit, whatever the locale.
inline bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// The user's decimal separator (of LC_NUMERIC).
std::string LocaleDecimalSeparator();

// A decimal number as the user writes it: optional blanks and sign, digits
// with the given separator, an optional exponent. Nothing when the text is
// not such a number (thousands separators, hex, "inf" included).
std::optional<double> ParseUserFloat(std::string_view text, std::string_view separator);
// As ParseUserFloat; throws NotAFloatError ("'<text>' is not a valid
// floating point value").
double StrToFloat(const std::string& text, std::string_view separator);
// The general format (15 significant digits, no trailing zeros) with the
// given separator.
std::string FloatToStr(double value, std::string_view separator);

}  // namespace vistrel

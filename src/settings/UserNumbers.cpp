#include "settings/UserNumbers.h"

#include <glib.h>

#include <clocale>

#include "base/NumberFormat.h"

namespace vistrel {

namespace {

constexpr const char* kNotAFloat = "'%s' is not a valid floating point value";

}  // namespace

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

NotAFloatError::NotAFloatError(std::string text)
    : Error(FormatMessage(kNotAFloat, text)), text_(std::move(text)) {}

std::string LocaleDecimalSeparator() {
  const char* separator = std::localeconv()->decimal_point;
  return separator && *separator ? separator : ".";
}

std::optional<double> ParseUserFloat(std::string_view text, std::string_view separator) {
  text = TrimBlanks(text);
  // Rewritten into the C form and checked character by character, so that
  // strtod's own extras (hex, "inf", the C locale's dot) are not accepted.
  std::string c;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) c += text[i++];
  bool digits = false;
  while (i < text.size() && IsAsciiDigit(text[i])) {
    c += text[i++];
    digits = true;
  }
  if (!separator.empty() && text.substr(i, separator.size()) == separator) {
    c += '.';
    i += separator.size();
    while (i < text.size() && IsAsciiDigit(text[i])) {
      c += text[i++];
      digits = true;
    }
  }
  if (!digits) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    c += 'e';
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) c += text[i++];
    bool exponentDigits = false;
    while (i < text.size() && IsAsciiDigit(text[i])) {
      c += text[i++];
      exponentDigits = true;
    }
    if (!exponentDigits) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  return g_ascii_strtod(c.c_str(), nullptr);
}

double StrToFloat(const std::string& text, std::string_view separator) {
  auto value = ParseUserFloat(text, separator);
  if (!value) throw NotAFloatError(text);
  return *value;
}

std::string FloatToStr(double value, std::string_view separator) {
  // FormatGeneral writes the locale's separator; swap it for the one asked.
  std::string text = FormatGeneral(value);
  const std::string own = LocaleDecimalSeparator();
  const std::size_t at = text.find(own);
  if (at != std::string::npos) text.replace(at, own.size(), separator);
  return text;
}

}  // namespace vistrel

/*
 * Turns the text of single capture options into typed values, and a set of options back into one
 * canonical text. SetCaptureOption parses with helpers that return nothing for text they refuse,
 * and Set then either stores the value or throws BadOptionValue. The table kCaptureOptions
 * supplies the parameter names for the error and for CanonicalText, and the error's wording of
 * what is accepted. The limits themselves are applied in the switch, so a changed range has to be
 * changed in both places.
 */
#include "settings/CaptureOptions.h"

#include <glib.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "image/FilterTable.h"
#include "settings/OptionTables.h"

namespace vistrel {

// RowOf uses the enum value as the index, so the rows must stand in the order of CaptureOption.
const std::array<CaptureOptionRow, static_cast<std::size_t>(CaptureOption::Count)> kCaptureOptions =
    {{
        {CaptureOption::Width, "width", "--width", "a whole number from 16 to 8192"},
        {CaptureOption::Height, "height", "--height", "a whole number from 16 to 8192"},
        {CaptureOption::Full, "full", "--full-page", "0 or 1"},
        {CaptureOption::ThumbWidth, "thumb_width", "--thumb-width",
         "a whole number from 1 to 8192, or 0 to follow the page's proportions"},
        {CaptureOption::ThumbHeight, "thumb_height", "--thumb-height",
         "a whole number from 1 to 8192, or 0 to follow the page's proportions"},
        {CaptureOption::Format, "format", "--format", "jpg, png, gif, bmp or webp"},
        {CaptureOption::Quality, "quality", "--quality", "a whole number from 1 to 100"},
        {CaptureOption::Filter, "filter", "--filter",
         "Box, Triangle, Hermite, Bell, Spline, Lanczos3 or Mitchell"},
        {CaptureOption::FilterWidth, "filter_width", "--filter-width", "a number from 0.1 to 10"},
        {CaptureOption::Delay, "delay", "--delay", "milliseconds from 0 to 30000"},
        {CaptureOption::WaitFor, "wait_for", "--wait-for",
         "a CSS selector of 1 to 1024 characters"},
        {CaptureOption::ColorScheme, "color_scheme", "--color-scheme", "light or dark"},
        {CaptureOption::UserAgent, "user_agent", "--user-agent", "text of up to 512 characters"},
    }};

const CaptureOptionRow& RowOf(CaptureOption option) {
  return kCaptureOptions[static_cast<std::size_t>(option)];
}

// The message reads like "width: a whole number from 16 to 8192". It leaves out the refused text,
// which is kept in value_.
BadOptionValue::BadOptionValue(CaptureOption option, std::string value)
    : Error(std::string(RowOf(option).parameter) + ": " + std::string(RowOf(option).accepts)),
      option_(option),
      value_(std::move(value)) {}

namespace {

// Digits only: a sign, spaces or a fraction are no size.
std::optional<int> WholeNumber(std::string_view text, int least, int most) {
  // Nine digits reach 999999999 at most, which fits a 32-bit int, so the loop cannot overflow.
  // Leading zeros pass within that length: "0016" is 16.
  if (text.empty() || text.size() > 9) return std::nullopt;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < least || value > most) return std::nullopt;
  return value;
}

std::optional<double> Decimal(std::string_view text, double least, double most) {
  if (text.empty() || text.size() > 32) return std::nullopt;
  // The copy gives g_ascii_strtod the terminating zero that a string_view may lack. That function
  // ignores the locale, so the decimal separator is a point everywhere.
  const std::string copy(text);
  char* end = nullptr;
  errno = 0;
  const double value = g_ascii_strtod(copy.c_str(), &end);
  // The whole text must be used up, so "2px" is refused. A NaN has to be caught here, since both
  // range comparisons below are false for it.
  if (errno != 0 || end != copy.c_str() + copy.size() || !std::isfinite(value)) return std::nullopt;
  if (value < least || value > most) return std::nullopt;
  return value;
}

bool SameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && g_ascii_strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Gives an index into kImageTypes, which CanonicalText turns back into a name. "jpeg" is a second
// spelling for index 1, so the order of that table matters here.
std::optional<int> ImageTypeOf(std::string_view text) {
  if (SameLetters(text, "jpeg")) return 1;
  for (std::size_t i = 0; i < kImageTypes.size(); ++i) {
    if (SameLetters(text, kImageTypes[i])) return static_cast<int>(i);
  }
  return std::nullopt;
}

bool HasControls(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  }
  return false;
}

template <typename T>
void Set(std::optional<T>& member, std::optional<T> value, CaptureOption option,
         std::string_view text) {
  // Throws before the member is touched, so a refused value leaves the earlier one in place.
  if (!value) throw BadOptionValue(option, std::string(text));
  member = std::move(value);
}

// Works byte by byte: a space becomes "%20", and a two-byte UTF-8 letter becomes two escapes. As
// "&" and "=" are escaped too, a value cannot be mistaken for the start of another option.
std::string Escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (g_ascii_isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += c;
    } else {
      static const char kHex[] = "0123456789ABCDEF";
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

}  // namespace

void SetCaptureOption(CaptureOptions& o, CaptureOption option, std::string_view text) {
  switch (option) {
    case CaptureOption::Width:
      return Set(o.browserWidth, WholeNumber(text, 16, 8192), option, text);
    case CaptureOption::Height:
      return Set(o.browserHeight, WholeNumber(text, 16, 8192), option, text);
    case CaptureOption::Full: {
      const auto flag = WholeNumber(text, 0, 1);
      return Set(o.fullHeight, flag ? std::optional<bool>(*flag == 1) : std::nullopt, option, text);
    }
    case CaptureOption::ThumbWidth:
      return Set(o.thumbWidth, WholeNumber(text, 0, 8192), option, text);
    case CaptureOption::ThumbHeight:
      return Set(o.thumbHeight, WholeNumber(text, 0, 8192), option, text);
    case CaptureOption::Format:
      return Set(o.imageType, ImageTypeOf(text), option, text);
    case CaptureOption::Quality:
      return Set(o.quality, WholeNumber(text, 1, 100), option, text);
    case CaptureOption::Filter: {
      std::optional<std::string> name;
      for (const FilterEntry& entry : FilterTable) {
        // The table's spelling is stored, not the caller's, so "BOX" and "box" end up as the same
        // canonical text. Without a match name stays empty and Set throws.
        if (SameLetters(text, entry.name)) name = std::string(entry.name);
      }
      return Set(o.filterName, std::move(name), option, text);
    }
    case CaptureOption::FilterWidth:
      return Set(o.filterWidth, Decimal(text, 0.1, 10), option, text);
    case CaptureOption::Delay:
      return Set(o.delayMs, WholeNumber(text, 0, 30000), option, text);
    case CaptureOption::WaitFor: {
      const bool fits = !text.empty() && text.size() <= kMostSelector && !HasControls(text);
      return Set(o.waitFor, fits ? std::optional<std::string>(text) : std::nullopt, option, text);
    }
    case CaptureOption::ColorScheme: {
      std::optional<ColorScheme> scheme;
      if (SameLetters(text, "light")) scheme = ColorScheme::Light;
      if (SameLetters(text, "dark")) scheme = ColorScheme::Dark;
      return Set(o.colorScheme, scheme, option, text);
    }
    case CaptureOption::UserAgent: {
      // Unlike a selector this may be empty; an empty text is then stored as a set option.
      const bool fits = text.size() <= kMostUserAgent && !HasControls(text) &&
                        g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
      return Set(o.userAgent, fits ? std::optional<std::string>(text) : std::nullopt, option, text);
    }
    case CaptureOption::Count:
      break;
  }
  throw BadOptionValue(option, std::string(text));
}

bool CaptureOptions::empty() const { return *this == CaptureOptions{}; }

// Options come in a fixed order and unset ones are left out, so the order of setting them does not
// show: width 1024 and full page give "width=1024&full=1". A new option has to be added here too,
// or sets that differ in it would give the same text.
std::string CaptureOptions::CanonicalText() const {
  std::string out;
  auto add = [&out](CaptureOption option, const std::string& value) {
    if (!out.empty()) out += '&';
    out += RowOf(option).parameter;
    out += '=';
    out += Escaped(value);
  };
  auto number = [&](CaptureOption option, const std::optional<int>& value) {
    if (value) add(option, std::to_string(*value));
  };
  number(CaptureOption::Width, browserWidth);
  number(CaptureOption::Height, browserHeight);
  if (fullHeight) add(CaptureOption::Full, *fullHeight ? "1" : "0");
  number(CaptureOption::ThumbWidth, thumbWidth);
  number(CaptureOption::ThumbHeight, thumbHeight);
  if (imageType) add(CaptureOption::Format, std::string(kImageTypes[*imageType]));
  number(CaptureOption::Quality, quality);
  if (filterName) add(CaptureOption::Filter, *filterName);
  if (filterWidth) {
    // The shortest text that reads back as the same number.
    char text[32];
    // to_chars writes no terminating zero, so the string is built up to end. The shortest form of
    // a double takes at most 24 characters, within the 32 here.
    const auto end = std::to_chars(text, text + sizeof text, *filterWidth).ptr;
    add(CaptureOption::FilterWidth, std::string(text, end));
  }
  number(CaptureOption::Delay, delayMs);
  if (waitFor) add(CaptureOption::WaitFor, *waitFor);
  if (colorScheme) {
    add(CaptureOption::ColorScheme, *colorScheme == ColorScheme::Dark ? "dark" : "light");
  }
  if (userAgent) add(CaptureOption::UserAgent, *userAgent);
  return out;
}

}  // namespace vistrel

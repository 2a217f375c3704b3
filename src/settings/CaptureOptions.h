#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "base/Error.h"

namespace vistrel {

enum class ColorScheme { Light, Dark };

// What one capture asks for beyond the settings: each member left empty
// keeps the setting (or, for the waits and the page's looks, the plain
// behaviour). A request of the HTTP service and the command line's flags
// fill one of these; the capture reads an override before the setting.
struct CaptureOptions {
  std::optional<int> browserWidth;
  std::optional<int> browserHeight;
  std::optional<bool> fullHeight;
  std::optional<int> thumbWidth;  // 0: follows the page's proportions
  std::optional<int> thumbHeight;
  std::optional<int> imageType;  // a row of kImageTypes
  std::optional<int> quality;    // JPEG and WebP
  std::optional<std::string> filterName;
  std::optional<double> filterWidth;
  std::optional<int> delayMs;          // after the page is complete
  std::optional<std::string> waitFor;  // a CSS selector
  std::optional<ColorScheme> colorScheme;
  std::optional<std::string> userAgent;

  bool empty() const;
  // One line that differs exactly when two records ask for different
  // captures: "name=value" for each member set, in a fixed order, joined by
  // "&" with the values percent-escaped.
  std::string CanonicalText() const;
  bool operator==(const CaptureOptions&) const = default;
};

// The options by name, in the order of the README.
enum class CaptureOption {
  Width,
  Height,
  Full,
  ThumbWidth,
  ThumbHeight,
  Format,
  Quality,
  Filter,
  FilterWidth,
  Delay,
  WaitFor,
  ColorScheme,
  UserAgent,
  Count
};

struct CaptureOptionRow {
  CaptureOption option;
  std::string_view parameter;  // the HTTP service's query parameter
  std::string_view flag;       // the command line's flag
  std::string_view accepts;    // what a value may be, as a refusal says it
};

extern const std::array<CaptureOptionRow, static_cast<std::size_t>(CaptureOption::Count)>
    kCaptureOptions;

const CaptureOptionRow& RowOf(CaptureOption option);

// A value an option does not accept. name is the parameter's (or the flag's)
// as given by whoever words it; accepts says what the option takes.
class BadOptionValue : public Error {
 public:
  BadOptionValue(CaptureOption option, std::string value);
  CaptureOption option() const { return option_; }
  const std::string& value() const { return value_; }

 private:
  CaptureOption option_;
  std::string value_;
};

// Checks the text of one option and sets it; throws BadOptionValue.
void SetCaptureOption(CaptureOptions& options, CaptureOption option, std::string_view value);

// The most characters of a user agent and of a selector.
inline constexpr std::size_t kMostUserAgent = 512;
inline constexpr std::size_t kMostSelector = 1024;

}  // namespace vistrel

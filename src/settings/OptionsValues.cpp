/*
 * Converts between the settings and the texts the Options dialog shows. LoadOptions reads each
 * value through a getter and formats it; ApplyOptions parses the texts and calls the setters one
 * by one, with no way back if one of the steps throws. Integer texts pass through SpinEditValue,
 * where unreadable input becomes 0, and IsZeroText tells a typed zero from such input where the
 * difference matters. Both directions need the same separator, since the filter width is written
 * and read with it.
 */
#include "settings/OptionsValues.h"

#include <glib.h>

#include <cctype>

#include "image/FilterTable.h"
#include "settings/OptionTables.h"
#include "settings/Settings.h"
#include "settings/UserNumbers.h"

namespace vistrel {

namespace {

// Returns a view into the caller's text, which must outlive it. Blanks and tabs are removed, but a
// line break stays and makes a number unreadable.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// A text that is no number throws from StrToFloat, so no stepped text is returned.
std::string StepFilterWidth(const std::string& text, double delta, std::string_view separator) {
  return FloatToStr(StrToFloat(text, separator) + delta, separator);
}

std::optional<std::string> DefaultFilterWidthText(const std::string& filterName,
                                                  std::string_view separator) {
  for (const auto& row : FilterTable) {
    // The name must match in case too, unlike in FindIgnoringCase.
    if (row.name == filterName) return FloatToStr(row.defaultWidth, separator);
  }
  return std::nullopt;
}

namespace {
// "0" with optional blanks, sign and leading zeros.
bool IsZeroText(const std::string& text) {
  std::string_view t = Trim(text);
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) t.remove_prefix(1);
  // "-00" loses its sign and leaves zeros, so it counts. The empty check is needed for "" and "+",
  // in which the search finds no other character either.
  return !t.empty() && t.find_first_not_of('0') == std::string_view::npos;
}
}  // namespace

// " +12 " gives 12, while "", "-", "12a" and "1.5" give 0; a caller cannot tell these from a typed
// 0 by the result.
int SpinEditValue(const std::string& text) {
  const std::string_view t = Trim(text);
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  if (i == t.size()) return 0;
  // Every character is checked first because the conversion below stops at the first non-digit and
  // would read "12a" as 12.
  for (std::size_t j = i; j < t.size(); ++j) {
    if (!IsDigit(t[j])) return 0;
  }
  const long long value = g_ascii_strtoll(std::string(t).c_str(), nullptr, 10);
  // The conversion clamps at the 64-bit limits, which lie outside int, so a number of any length
  // is caught here: "3000000000" gives 0 instead of wrapping.
  if (value > G_MAXINT || value < G_MININT) return 0;
  return static_cast<int>(value);
}

int FindIgnoringCase(const std::vector<std::string>& items, const std::string& text) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Folds ASCII letters only, so accented letters must match exactly. Of several equal items the
    // first wins.
    if (g_ascii_strcasecmp(items[i].c_str(), text.c_str()) == 0) return static_cast<int>(i);
  }
  return -1;
}

std::vector<std::string> OfferedLanguageNames() {
  std::vector<std::string> names;
  for (const auto& row : kLanguages) {
    if (row.offered) names.emplace_back(row.name);
  }
  return names;
}

std::string LanguageShownText(const std::string& stored) {
  std::string shown = stored;
  for (const auto& row : kLanguages) {
    // "de" is shown as "Deutsch", but "es" stays "es" because its row is not offered.
    if (row.offered && row.key == stored) shown = row.name;
  }
  return shown;
}

OptionsValues LoadOptions(Settings& options, std::string_view separator) {
  OptionsValues v;
  v.browserHeight = std::to_string(options.GetBrowserHeight());
  v.browserWidth = std::to_string(options.GetBrowserWidth());
  v.browserFullHeight = options.GetBrowserFullHeight();
  v.thumbHeight = std::to_string(options.GetThumbHeight());
  v.thumbWidth = std::to_string(options.GetThumbWidth());
  v.saveDirectory = options.GetSaveDirectory();
  v.saveSourceImage = options.GetSaveSourceImage();
  v.showScrollBars = options.GetShowScrollBars();
  v.filterName = options.GetFilterName();
  v.filterWidth = FloatToStr(options.GetFilterWidth(), separator);
  v.autoName = options.GetAutoName();
  v.thumbImageType = options.GetThumbImageType();
  v.browserImageType = options.GetBrowserImageType();
  v.language = LanguageShownText(options.GetLanguage());
  v.httpPort = std::to_string(options.GetHttpPort());
  v.loadTimeout = std::to_string(options.GetLoadTimeout());
  v.scrollPass = options.GetScrollPass();
  v.filterNormalize = options.GetFilterNormalize();
  v.queueInterval = std::to_string(options.GetQueueInterval());
  v.readyInterval = std::to_string(options.GetReadyInterval());
  v.requestPause = std::to_string(options.GetRequestPause());
  v.serviceViews = std::to_string(options.GetServiceViews());
  return v;
}

void ApplyOptions(Settings& options, const OptionsValues& v, std::string_view separator) {
  options.SetBrowserWidth(SpinEditValue(v.browserWidth));
  options.SetBrowserHeight(SpinEditValue(v.browserHeight));
  options.SetBrowserImageType(v.browserImageType);
  options.SetBrowserFullHeight(v.browserFullHeight);
  options.SetThumbWidth(SpinEditValue(v.thumbWidth));
  options.SetThumbHeight(SpinEditValue(v.thumbHeight));
  options.SetThumbImageType(v.thumbImageType);
  options.SetSaveDirectory(v.saveDirectory);
  options.SetSaveSourceImage(v.saveSourceImage);
  options.SetShowScrollBars(v.showScrollBars);
  options.SetFilterName(v.filterName);
  options.SetFilterWidth(StrToFloat(v.filterWidth, separator));
  options.SetAutoName(v.autoName);
  // Looks through all rows, offered or not. A text that is no row's name, such as the bare key
  // "es" from LanguageShownText, calls no setter, so applying the dialog keeps that language.
  for (const auto& row : kLanguages) {
    if (v.language == row.name) options.SetLanguage(std::string(row.key));
  }
  // The port, the load timeout, the weights' normalisation and the pacing
  // come last: they are this program's additions to the dialog.
  options.SetHttpPort(SpinEditValue(v.httpPort));
  // 0 turns the limit off, so a text that is no number must not count as 0.
  const int loadTimeout = SpinEditValue(v.loadTimeout);
  // "30" stores 30 and "0" stores 0; "abc", an empty text or a number too large for int leaves the
  // stored limit as it was.
  if (loadTimeout != 0 || IsZeroText(v.loadTimeout)) options.SetLoadTimeout(loadTimeout);
  options.SetScrollPass(v.scrollPass);
  options.SetFilterNormalize(v.filterNormalize);
  options.SetQueueInterval(SpinEditValue(v.queueInterval));
  options.SetReadyInterval(SpinEditValue(v.readyInterval));
  options.SetRequestPause(SpinEditValue(v.requestPause));
  // 0 is the default, so a text that is no number must not count as 0.
  const int views = SpinEditValue(v.serviceViews);
  // The same test as for the load timeout: " 0 " is stored, while "x" keeps the earlier value.
  if (views != 0 || IsZeroText(v.serviceViews)) options.SetServiceViews(views);
}

}  // namespace vistrel

#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vistrel {

class Settings;

// What the Options dialog's controls hold, as the user sees it: spin edits
// and the filter width as their texts, lists as their selected text (empty
// when nothing is selected), the language as its name in the list.
struct OptionsValues {
  std::string browserWidth;
  std::string browserHeight;
  std::string browserImageType;
  bool browserFullHeight = false;
  std::string thumbWidth;
  std::string thumbHeight;
  std::string thumbImageType;
  std::string saveDirectory;
  bool saveSourceImage = false;
  bool showScrollBars = false;
  std::string filterName;
  std::string filterWidth;
  std::string autoName;
  std::string language;
  std::string httpPort;
  std::string loadTimeout;
  bool scrollPass = true;
  bool filterNormalize = true;
  std::string queueInterval;
  std::string readyInterval;
  std::string requestPause;
  std::string serviceViews;
};

// The filter width text stepped by delta. The text is parsed anew at every
// step, so repeated steps do not pile up rounding errors.
std::string StepFilterWidth(const std::string& text, double delta, std::string_view separator);
// The default width of the filter with exactly this name, formatted; nothing
// for a name no filter has.
std::optional<std::string> DefaultFilterWidthText(const std::string& filterName,
                                                  std::string_view separator);

// A spin edit's value: its text as an integer, 0 when it is none.
int SpinEditValue(const std::string& text);
// The index of the first item equal to text without regard to case, or -1.
int FindIgnoringCase(const std::vector<std::string>& items, const std::string& text);

// The language list's items, in table order.
std::vector<std::string> OfferedLanguageNames();
// What the language list should select for a stored Language value: the
// name of the offered row whose key matches exactly, else the value itself.
std::string LanguageShownText(const std::string& stored);

// The values the dialog shows on a clean showing, read through the getters.
OptionsValues LoadOptions(Settings& options, std::string_view separator);
// Stores the values through the setters in the dialog's order. A filter width
// that is not a number throws after the values before it are stored; the
// width, the naming scheme, the language, the port, the load timeout, the
// normalisation and the pacing are then not stored. A load timeout that is no
// number is not stored.
void ApplyOptions(Settings& options, const OptionsValues& values, std::string_view separator);

}  // namespace vistrel

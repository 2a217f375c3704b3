/*
 * Fills "%s" placeholders by plain text search, so other printf directives stay as text and a
 * wrong number of arguments raises no error.
 */
#include "base/Error.h"

namespace vistrel {

std::string FormatMessage(const std::string& pattern, const std::string& argument) {
  std::string result = pattern;
  auto at = result.find("%s");
  if (at != std::string::npos) result.replace(at, 2, argument);
  return result;
}

std::string FormatArguments(const std::string& pattern, const std::vector<std::string>& arguments) {
  std::string result;
  std::size_t from = 0;
  for (const std::string& argument : arguments) {
    const std::size_t at = pattern.find("%s", from);
    if (at == std::string::npos) break;
    result.append(pattern, from, at - from).append(argument);
    // For "a%sb%s", from goes 0, 3, 6; 6 is the pattern's size, which the final append accepts as
    // an empty rest.
    from = at + 2;
  }
  return result.append(pattern, from);
}

}  // namespace vistrel

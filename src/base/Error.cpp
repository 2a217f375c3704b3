/*
 * Fills message patterns by plain text replacement; a pattern without "%s" comes back unchanged,
 * without the argument.
 */
#include "base/Error.h"

namespace vistrel {

std::string FormatMessage(const std::string& pattern, const std::string& argument) {
  std::string result = pattern;
  auto at = result.find("%s");
  if (at != std::string::npos) result.replace(at, 2, argument);
  return result;
}

}  // namespace vistrel

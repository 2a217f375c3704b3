#include "base/Error.h"

namespace vistrel {

std::string FormatMessage(const std::string& pattern, const std::string& argument) {
  std::string result = pattern;
  auto at = result.find("%s");
  if (at != std::string::npos) result.replace(at, 2, argument);
  return result;
}

std::string FormatMessage(const std::string& pattern, const std::string& first,
                          const std::string& second) {
  std::string result = pattern;
  auto at = result.find("%s");
  if (at == std::string::npos) return result;
  result.replace(at, 2, first);
  at = result.find("%s", at + first.size());
  if (at != std::string::npos) result.replace(at, 2, second);
  return result;
}

}  // namespace vistrel

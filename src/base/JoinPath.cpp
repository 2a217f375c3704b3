#include "base/JoinPath.h"

namespace vistrel {

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  const auto last = folder.find_last_not_of('/');
  if (last == std::string::npos) return "/" + name;
  return folder.substr(0, last + 1) + "/" + name;
}

}  // namespace vistrel

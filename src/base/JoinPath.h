#pragma once

#include <string>

namespace vistrel {

// The folder and a name in it with one separator between, however many the
// folder ends with ("thumbs/" and "thumbs" alike); the root stays "/".
std::string JoinPath(const std::string& folder, const std::string& name);

}  // namespace vistrel

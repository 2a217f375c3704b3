#pragma once

#include <string>

namespace vistrel {

// The text of a C string that may be null, as WebKit's getters give them.
inline std::string Text(const char* text) { return text ? text : ""; }

}  // namespace vistrel

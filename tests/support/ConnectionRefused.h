#pragma once

#include <glib.h>

#include <cerrno>
#include <string>

namespace vistrel::testing {

// Whether an error text names a refused connection. The browser's network
// process words it in its own language, which need not be the tests' one.
inline bool NamesRefusedConnection(const std::string& text) {
  return text.find(g_strerror(ECONNREFUSED)) != std::string::npos ||
         text.find("Connection refused") != std::string::npos;
}

}  // namespace vistrel::testing

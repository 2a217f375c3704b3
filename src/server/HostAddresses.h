#pragma once

#include <string>
#include <vector>

namespace vistrel {

// The numeric addresses the system's resolver gives for a name, as text
// ("192.0.2.7", "::1"); none when it does not resolve. Blocks until the
// resolver answers.
std::vector<std::string> LookUpHost(const std::string& name);

}  // namespace vistrel

#pragma once

#include <string>
#include <vector>

namespace vistrel {

// What the address bar adds behind the typed text: the part that every
// remembered address starting with it (in any case) has in common after
// it. Empty when nothing is typed, nothing matches or the matches part at
// once. The typed text itself is never changed.
std::string CompletionSuffix(const std::string& typed, const std::vector<std::string>& remembered);

}  // namespace vistrel

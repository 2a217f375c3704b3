#pragma once

#include <array>
#include <string>

namespace vistrel {

// Inline overflow styles of a document, as text: the root element's
// overflow-x and overflow-y, then the body's. A value the page never set is
// the empty text; writing the empty text removes the inline value again.
using OverflowStyles = std::array<std::string, 4>;

}  // namespace vistrel

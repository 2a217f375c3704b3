#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vistrel {

// The addresses of a list file or of standard input, one a line, read by
// the batch file rules (encodings, line breaks): each line trimmed of its
// blanks, blank lines and lines starting with "#" left out, the others kept
// in their order.
std::vector<std::string> AddressLines(std::string_view bytes);

}  // namespace vistrel

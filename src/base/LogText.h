#pragma once

#include <string>
#include <string_view>

namespace vistrel {

// A text as one safe log line. Addresses, headers, titles and status texts
// come from outside, and a line break, an escape sequence or a byte that is
// no UTF-8 in them would start a line of its own, steer the terminal or be
// dropped by the log view. So CR, LF and tab become \r, \n and \t; every
// other control character (C0, DEL, C1) and the line and paragraph
// separators become \xNN or \uNNNN; a byte that is not part of valid UTF-8
// becomes \xNN. Everything else stays as it is.
std::string EscapeControls(std::string_view text);

}  // namespace vistrel

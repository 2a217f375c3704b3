#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vistrel {

// Splits a text into lines at CR, LF or CR LF. A break at the very end does
// not start another line, so "a\r\nb\r\n" and "a\nb" are both two lines and
// the empty text has none. The views point into the text.
std::vector<std::string_view> SplitLines(std::string_view text);

// Joins lines with the separator between them (not after the last).
std::string JoinLines(const std::vector<std::string_view>& lines, std::string_view separator);

// Every line followed by CR LF: the shape of a batch list file, of the text
// handed to the address search and of a command line handed over.
std::string CrLfLines(std::string_view text);

}  // namespace vistrel

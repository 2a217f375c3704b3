/*
 * Splits text at any of the three line endings and joins it again with a chosen one; CrLfLines()
 * does both to normalize a text.
 */
#include "intake/TextLines.h"

namespace vistrel {

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", begin);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(begin));
      break;
    }
    lines.push_back(text.substr(begin, end - begin));
    begin = end + 1;
    // Only CR followed by LF is one break; "a\n\rb" has two and gives an empty line in between.
    if (text[end] == '\r' && begin < text.size() && text[begin] == '\n') ++begin;
  }
  return lines;
}

std::string JoinLines(const std::vector<std::string_view>& lines, std::string_view separator) {
  std::size_t size = 0;
  // Counts one separator too many, which only reserves a little extra.
  for (auto line : lines) size += line.size() + separator.size();
  std::string text;
  text.reserve(size);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += separator;
    text += lines[i];
  }
  return text;
}

std::string CrLfLines(std::string_view text) {
  const auto lines = SplitLines(text);
  std::string result = JoinLines(lines, "\r\n");
  // Tests the lines, not the result: "\n" is one empty line and becomes "\r\n", while the empty
  // text stays empty.
  if (!lines.empty()) result += "\r\n";
  return result;
}

}  // namespace vistrel

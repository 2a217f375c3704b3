#pragma once

#include <stdexcept>
#include <string>

namespace vistrel {

// The one exception type of the program: its message is the text the user
// sees in the error report, in the program's own wording.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message) : std::runtime_error(message) {}
};

// Replaces the first "%s" of a message pattern, as the program's error texts use.
std::string FormatMessage(const std::string& pattern, const std::string& argument);
// The same with two: the first "%s" gets first, the next one after it second,
// so that a "%s" inside first is left as it is.
std::string FormatMessage(const std::string& pattern, const std::string& first,
                          const std::string& second);

}  // namespace vistrel

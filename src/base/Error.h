#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace vistrel {

// The one exception type of the program: its message is the text the user
// sees in the error report, in the program's own wording.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message) : std::runtime_error(message) {}
};

// Replaces the first "%s" of a message pattern, as the program's error texts use.
std::string FormatMessage(const std::string& pattern, const std::string& argument);
// Replaces each "%s" of a pattern by the next argument, in order. What an
// argument brings is not searched again, so a "%s" in it stays as it is; a
// "%s" beyond the arguments stays too.
std::string FormatArguments(const std::string& pattern, const std::vector<std::string>& arguments);

}  // namespace vistrel

#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

namespace vistrel {

// Lines compared without regard to letter case, looked up in constant time,
// so that checking a million new addresses against a long batch list stays
// linear.
class CaselessLineSet {
 public:
  CaselessLineSet() = default;
  // Holds every line of the text.
  explicit CaselessLineSet(std::string_view text);

  bool contains(std::string_view line) const;
  // Adds the line; returns false when an equal line was there already.
  bool insert(std::string_view line);
  std::size_t size() const { return keys_.size(); }

  // The form in which lines are compared: ASCII lines in lower case, other
  // UTF-8 lines case-folded.
  static std::string Key(std::string_view line);

 private:
  std::unordered_set<std::string> keys_;
};

}  // namespace vistrel

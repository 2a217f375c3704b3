#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Error.h"

namespace vistrel {
namespace {

TEST(MessagePatternTest, ArgumentsFillThePlaceholdersInOrderAndAreNotSearchedAgain) {
  const struct {
    const char* pattern;
    std::vector<std::string> arguments;
    const char* expected;
  } cases[] = {
      {"Refused: %s => %s; %s",
       {"::1", "PUT", "method not served"},
       "Refused: ::1 => PUT; method not served"},
      // A placeholder that an argument brings stays as it came.
      {"Datei %s: %s", {"/a/%s.txt", "Keine Berechtigung"}, "Datei /a/%s.txt: Keine Berechtigung"},
      // Placeholders beyond the arguments stay; arguments beyond them are dropped.
      {"%s und %s", {"eins"}, "eins und %s"},
      {"ohne", {"x", "y"}, "ohne"},
      {"%s%s", {"", "b"}, "b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatArguments(c.pattern, c.arguments), c.expected) << c.pattern;
  }
}

}  // namespace
}  // namespace vistrel

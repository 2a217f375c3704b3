/*
 * Feeds byte strings to AddressLines and compares the addresses it returns.
 */
#include <gtest/gtest.h>

#include "intake/AddressList.h"

namespace vistrel {
namespace {

using Lines = std::vector<std::string>;

// A # opens a comment only as the first character after blanks, so the one in /#top stays. The
// UTF-16 bytes need their length, 8, as a zero byte would end the string early.
TEST(AddressListTest, KeepsTheAddressesInOrderWithoutBlanksOrComments) {
  const struct {
    std::string bytes;
    Lines addresses;
  } cases[] = {
      {"A\nB\n", {"A", "B"}},
      {"A\r\n\r\n  B  \r\n", {"A", "B"}},
      {"# a list\nhttp://a.example/#top\n\t# indented comment\n", {"http://a.example/#top"}},
      {"\xEF\xBB\xBFhttp://a.example/\n", {"http://a.example/"}},
      // UTF-16 with its mark, little end first.
      {std::string("\xFF\xFE"
                   "a\0\n\0b\0",
                   8),
       {"a", "b"}},
      {"", {}},
      {"\n \n#\n", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(AddressLines(c.bytes), c.addresses) << c.bytes;
}

}  // namespace
}  // namespace vistrel

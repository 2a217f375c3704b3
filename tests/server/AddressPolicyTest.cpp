#include <gtest/gtest.h>

#include "server/AddressPolicy.h"

namespace vistrel {
namespace {

struct AddressCase {
  std::string address;
  std::string scheme;
  bool servable;
};

class AddressPolicyTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AddressPolicyTest, SchemeAndVerdict) {
  const AddressCase& c = GetParam();
  EXPECT_EQ(AddressScheme(c.address), c.scheme) << c.address;
  EXPECT_EQ(IsServableAddress(c.address), c.servable) << c.address;
}

const AddressCase kAddressCases[] = {
    {"", "", true},
    {"http://a.example/", "http", true},
    {"HTTPS://a.example/", "https", true},
    {"a.example/page", "", true},
    {"www.a.example", "", true},
    {"//a.example/x", "", true},
    {"localhost:8080", "", true},
    {"LocalHost:8080/x?y", "", true},
    {"a.example:80/path", "", true},
    {"127.0.0.1:8000", "", true},
    {"a.example:80#top", "", true},
    {"file:///etc/passwd", "file", false},
    {"FILE:///etc/passwd", "file", false},
    {"file:80/etc/passwd", "file", false},
    {"file:/etc/passwd", "file", false},
    {"  file:///etc/passwd", "file", false},
    {"\x01\x1F file:///etc/passwd", "file", false},
    {"fi\tle:///etc/passwd", "file", false},
    {"fi\nle:///etc/passwd", "file", false},
    {"javascript:alert(1)", "javascript", false},
    {"data:text/html,<b>x</b>", "data", false},
    {"about:blank", "about", false},
    {"ftp://a.example/", "ftp", false},
    {"view-source:http://a.example/", "view-source", false},
    {"blob:http://a.example/1", "blob", false},
    {"localhost:abc", "localhost", false},
    {"localhost:123456", "localhost", false},
    {"a.example:8080:9", "a.example", false},
    {"http:", "http", true},
    {"1http://a.example/", "", true},
    {std::string("http://a.example/\0file:///etc/passwd", 36), "http", false},
    {std::string("\0file:///etc/passwd", 19), "file", false},
};

INSTANTIATE_TEST_SUITE_P(Cases, AddressPolicyTest, ::testing::ValuesIn(kAddressCases));

}  // namespace
}  // namespace vistrel

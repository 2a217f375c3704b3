/*
 * Pins down which addresses may be loaded and which lead back to the service. One table feeds
 * AddressScheme and IsServableAddress the same address, so scheme and verdict are checked side by
 * side. A second table feeds IsServiceItself with the listening port and the machine's own names.
 * The calls share no state, so cases can be added in any order.
 */
#include <gtest/gtest.h>

#include "server/AddressPolicy.h"

namespace vistrel {
namespace {

struct AddressCase {
  // A std::string and not a C string, because two rows carry a NUL byte and pass their length (36
  // and 19) to keep what follows it.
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

// A colon does not always end a scheme. "a.example:80/path" is host and port, so its scheme is
// empty, but the six digits of "localhost:123456" are no port and leave "localhost" as the scheme.
// "file:80/etc/passwd" stays "file" despite its port-like number. Leading blanks and control
// characters, and a tab or newline inside the name, do not hide a scheme: "fi\tle:" yields "file".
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

// The service listens at 8080 on a machine named "box" with one outside
// address; an address that leads back to it must be refused.
TEST(ServiceItselfTest, AddressesThatLeadBackToTheServiceAreFound) {
  // The IPv6 entry has no brackets, yet must match "[2001:db8::7]" in an address. Loopback names
  // are not listed and must be found anyway.
  const std::vector<std::string> own = {"box", "192.0.2.7", "2001:db8::7"};
  const struct {
    const char* address;
    bool itself;
  } cases[] = {
      {"http://127.0.0.1:8080/?url=x", true},
      {"127.0.0.1:8080", true},
      {"localhost:8080/?url=a.example", true},
      {"http://LOCALHOST.:8080/", true},
      {"http://a.localhost:8080/", true},
      {"http://127.1:8080/", true},
      {"http://2130706433:8080/", true},
      {"http://0x7f.0.0.1:8080/", true},
      {"http://0.0.0.0:8080/", true},
      {"http://[::1]:8080/", true},
      {"http://[::]:8080/", true},
      {"http://[::ffff:127.0.0.1]:8080/", true},
      {"http://user:pw@127.0.0.1:8080/", true},
      {"http://box:8080/", true},
      {"http://BOX:8080/", true},
      {"http://192.0.2.7:8080/", true},
      {"http://[2001:db8::7]:8080/", true},
      {"//127.0.0.1:8080/x", true},
      {"  http://127.0.0.1:8080/", true},
      {"http://127.0.0.1:8081/", false},
      {"http://127.0.0.1/", false},
      {"https://127.0.0.1:8080/", true},
      {"http://192.0.2.8:8080/", false},
      {"http://a.example:8080/", false},
      {"http://[2001:db8::8]:8080/", false},
      {"ftp://127.0.0.1:8080/", false},
      {"", false},
      {"not a url at all", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsServiceItself(c.address, 8080, own), c.itself) << c.address;
  }
  // The default ports count when the service listens there.
  EXPECT_TRUE(IsServiceItself("http://localhost/", 80, own));
  EXPECT_TRUE(IsServiceItself("https://localhost/", 443, own));
  // Without a port https means 443, so a service on 80 is not reached.
  EXPECT_FALSE(IsServiceItself("https://localhost/", 80, own));
}

}  // namespace
}  // namespace vistrel

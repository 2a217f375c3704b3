/*
 * Checks the decisions taken from an address's text alone, without any lookup. One table pairs
 * each text with the scheme AddressScheme should read and the verdict of IsServableAddress; a
 * second asks IsServiceItself whether an address leads back to a service at port 8080. Each row
 * becomes a test of its own, named after the row. A last test covers addresses that leave the port
 * to their scheme.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "server/AddressPolicy.h"

namespace vistrel {
namespace {

// One text with the scheme expected in lower case, empty where none is read, and the verdict. The
// address is a std::string because two rows contain a NUL byte, where a C string would end. Those
// rows give their length by hand, which must change with the text: 17 characters, the NUL and 18
// more make 36.
struct AddressCase {
  const char* name;
  std::string address;
  std::string scheme;
  bool servable;
};
// GoogleTest finds this by the argument's type and prints the row's name in place of its raw
// bytes.
void PrintTo(const AddressCase& c, std::ostream* out) { *out << c.name; }

class AddressPolicyTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AddressPolicyTest, SchemeAndVerdict) {
  const AddressCase& c = GetParam();
  // Both checks are EXPECT, so a wrong scheme does not hide a wrong verdict.
  EXPECT_EQ(AddressScheme(c.address), c.scheme) << c.address;
  EXPECT_EQ(IsServableAddress(c.address), c.servable) << c.address;
}

// Texts without a scheme and those with http or https are served, the rest refused; the exception
// is a NUL after an http address, which is refused although the scheme reads as http. What
// precedes a colon is no scheme when it looks like a host with a port: localhost:8080 has none,
// while localhost:abc, localhost:123456 and a.example:8080:9 do. Leading spaces and control
// characters are skipped, and a tab or line break inside the word is dropped, so neither hides
// "file".
const AddressCase kAddressCases[] = {
    {"EmptyTextIsServed", "", "", true},
    {"HttpIsServed", "http://a.example/", "http", true},
    {"SchemeInCapitalsIsServed", "HTTPS://a.example/", "https", true},
    {"HostAndPathWithoutScheme", "a.example/page", "", true},
    {"WwwWithoutScheme", "www.a.example", "", true},
    {"SchemeRelativeAddress", "//a.example/x", "", true},
    {"LocalhostWithPortIsNoScheme", "localhost:8080", "", true},
    {"LocalhostInMixedCaseWithPath", "LocalHost:8080/x?y", "", true},
    {"HostWithPortAndPath", "a.example:80/path", "", true},
    {"Ipv4WithPort", "127.0.0.1:8000", "", true},
    {"HostWithPortAndFragment", "a.example:80#top", "", true},
    {"FileIsRefused", "file:///etc/passwd", "file", false},
    {"FileInCapitalsIsRefused", "FILE:///etc/passwd", "file", false},
    {"FileWithWhatLooksLikeAPort", "file:80/etc/passwd", "file", false},
    {"FileWithOneSlash", "file:/etc/passwd", "file", false},
    {"FileAfterSpaces", "  file:///etc/passwd", "file", false},
    {"FileAfterControlCharacters", "\x01\x1F file:///etc/passwd", "file", false},
    {"FileWithATabInside", "fi\tle:///etc/passwd", "file", false},
    {"FileWithALineBreakInside", "fi\nle:///etc/passwd", "file", false},
    {"JavascriptIsRefused", "javascript:alert(1)", "javascript", false},
    {"DataIsRefused", "data:text/html,<b>x</b>", "data", false},
    {"AboutIsRefused", "about:blank", "about", false},
    {"FtpIsRefused", "ftp://a.example/", "ftp", false},
    {"ViewSourceIsRefused", "view-source:http://a.example/", "view-source", false},
    {"BlobIsRefused", "blob:http://a.example/1", "blob", false},
    {"LocalhostWithLettersForAPortIsAScheme", "localhost:abc", "localhost", false},
    {"LocalhostWithTooLargeAPortIsAScheme", "localhost:123456", "localhost", false},
    {"HostWithTwoPortsIsAScheme", "a.example:8080:9", "a.example", false},
    {"HttpWithNothingAfterIt", "http:", "http", true},
    {"DigitFirstIsNoScheme", "1http://a.example/", "", true},
    {"NulByteBeforeAFileAddress", std::string("http://a.example/\0file:///etc/passwd", 36), "http",
     false},
    {"NulByteFirst", std::string("\0file:///etc/passwd", 19), "file", false},
};

// The row's name becomes the end of the test's name, so it must be unique in its table and hold no
// spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, AddressPolicyTest, ::testing::ValuesIn(kAddressCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct ItselfCase {
  const char* name;
  const char* address;
  bool itself;
};
void PrintTo(const ItselfCase& c, std::ostream* out) { *out << c.name; }

// Keeps no state; it is a separate fixture because the parameter type belongs to the fixture.
class ServiceItselfTest : public ::testing::TestWithParam<ItselfCase> {};

// The service listens at 8080 on a machine named "box" with one outside
// address; an address that leads back to it must be refused.
TEST_P(ServiceItselfTest, AtPort8080OfBox) {
  // Loopback, localhost and the unspecified addresses are missing from this list, yet their rows
  // expect true: they must be recognised without being listed.
  const std::vector<std::string> own = {"box", "192.0.2.7", "2001:db8::7"};
  EXPECT_EQ(IsServiceItself(GetParam().address, 8080, own), GetParam().itself)
      << GetParam().address;
}

// Every address of 127.0.0.0/8 is the machine itself, not only 127.0.0.1.
const ItselfCase kItselfCases[] = {
    {"LoopbackWithQueryIsTheServiceItself", "http://127.0.0.1:8080/?url=x", true},
    {"LoopbackWithoutSchemeIsTheServiceItself", "127.0.0.1:8080", true},
    {"OtherLoopbackAddressIsTheServiceItself", "http://127.0.0.2:8080/", true},
    {"LastLoopbackAddressIsTheServiceItself", "http://127.255.255.254:8080/", true},
    {"LocalhostIsTheServiceItself", "localhost:8080/?url=a.example", true},
    {"LocalhostInCapitalsWithADotIsTheServiceItself", "http://LOCALHOST.:8080/", true},
    {"NameBelowLocalhostIsTheServiceItself", "http://a.localhost:8080/", true},
    {"ShortLoopbackIsTheServiceItself", "http://127.1:8080/", true},
    {"LoopbackAsOneNumberIsTheServiceItself", "http://2130706433:8080/", true},
    {"LoopbackInHexIsTheServiceItself", "http://0x7f.0.0.1:8080/", true},
    {"UnspecifiedIPv4IsTheServiceItself", "http://0.0.0.0:8080/", true},
    {"LoopbackIPv6IsTheServiceItself", "http://[::1]:8080/", true},
    {"UnspecifiedIPv6IsTheServiceItself", "http://[::]:8080/", true},
    {"MappedLoopbackIsTheServiceItself", "http://[::ffff:127.0.0.1]:8080/", true},
    {"MappedOtherLoopbackIsTheServiceItself", "http://[::ffff:127.0.0.2]:8080/", true},
    {"LoopbackWithCredentialsIsTheServiceItself", "http://user:pw@127.0.0.1:8080/", true},
    {"MachineNameIsTheServiceItself", "http://box:8080/", true},
    {"MachineNameInCapitalsIsTheServiceItself", "http://BOX:8080/", true},
    {"OwnIPv4IsTheServiceItself", "http://192.0.2.7:8080/", true},
    {"OwnIPv6IsTheServiceItself", "http://[2001:db8::7]:8080/", true},
    {"SchemeRelativeLoopbackIsTheServiceItself", "//127.0.0.1:8080/x", true},
    {"LoopbackAfterSpacesIsTheServiceItself", "  http://127.0.0.1:8080/", true},
    {"LoopbackBeforeASpaceIsTheServiceItself", "http://127.0.0.1:8080/ ", true},
    {"HttpsAtTheServicePortIsTheServiceItself", "https://127.0.0.1:8080/", true},
    {"OtherPortIsNot", "http://127.0.0.1:8081/", false},
    {"DefaultPortIsNot", "http://127.0.0.1/", false},
    {"OtherIPv4IsNot", "http://192.0.2.8:8080/", false},
    {"OtherNameIsNot", "http://a.example:8080/", false},
    {"OtherIPv6IsNot", "http://[2001:db8::8]:8080/", false},
    {"OtherSchemeIsNot", "ftp://127.0.0.1:8080/", false},
    {"EmptyTextIsNot", "", false},
    {"TextThatIsNoAddressIsNot", "not a url at all", false},
};

// A row added to the table runs without further changes here.
INSTANTIATE_TEST_SUITE_P(Cases, ServiceItselfTest, ::testing::ValuesIn(kItselfCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The default ports count when the service listens there.
TEST(ServiceItselfDefaultPortTest, CountsWhenTheServiceListensThere) {
  // An address without a port takes its scheme's, 80 for http and 443 for https, so the https one
  // does not match a service at 80.
  const std::vector<std::string> own = {"box"};
  EXPECT_TRUE(IsServiceItself("http://localhost/", 80, own));
  EXPECT_TRUE(IsServiceItself("https://localhost/", 443, own));
  EXPECT_FALSE(IsServiceItself("https://localhost/", 80, own));
}

}  // namespace
}  // namespace vistrel

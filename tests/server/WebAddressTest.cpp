/*
 * Runs address spellings through ParseWebAddress and hands the host it returns to RangeOfHost, so
 * one table covers both the reading of an address and the judgement built on it. Two smaller tests
 * check which hosts count as numeric and that IsServiceItself recognises the service behind
 * unusual spellings of its loopback address.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "server/AddressPolicy.h"
#include "server/WebAddress.h"

namespace vistrel {
namespace {

// A row with a null host expects the address to be refused; its port and range are placeholders
// that the test does not read.
struct SpellingCase {
  const char* name;
  std::string address;
  const char* host;  // as the engine connects to it; nullptr: no address it loads
  int port;
  AddressRange range;
};
// Without this, gtest would print a failing case as raw bytes, as the struct has no stream
// operator.
void PrintTo(const SpellingCase& c, std::ostream* out) { *out << c.name; }

class WebAddressTest : public ::testing::TestWithParam<SpellingCase> {};

// Each spelling is read to the host the engine would connect to, and that
// host's range decides; a spelling read any other way would slip past.
TEST_P(WebAddressTest, ReadsTheHostTheEngineConnectsTo) {
  const SpellingCase& c = GetParam();
  const auto parsed = ParseWebAddress(c.address);
  // The streamed parsed->host is evaluated only if the check fails, which is when there is a value
  // to read. The return keeps refused rows away from the dereferences below.
  if (!c.host) {
    EXPECT_FALSE(parsed) << c.address << " read as " << parsed->host;
    return;
  }
  // This has to be an ASSERT, since the following lines dereference the optional.
  ASSERT_TRUE(parsed) << c.address;
  EXPECT_EQ(parsed->host, c.host);
  EXPECT_EQ(parsed->port, c.port);
  // The range is taken from the parsed host, not from the spelling, so that 0x7f000001 and 127.1
  // are judged as the same 127.0.0.1.
  EXPECT_EQ(RangeOfHost(parsed->host), c.range);
}

using R = AddressRange;
const SpellingCase kSpellings[] = {
    {"DottedLoopback", "http://127.0.0.1/", "127.0.0.1", 80, R::Loopback},
    {"ShortLoopback", "http://127.1/", "127.0.0.1", 80, R::Loopback},
    {"HexNumber", "http://0x7f000001/", "127.0.0.1", 80, R::Loopback},
    {"DecimalNumber", "http://2130706433/", "127.0.0.1", 80, R::Loopback},
    {"OctalNumber", "http://017700000001/", "127.0.0.1", 80, R::Loopback},
    {"MixedForms", "http://0x7F.0.00.01/", "127.0.0.1", 80, R::Loopback},
    {"TrailingDot", "http://127.0.0.1./", "127.0.0.1", 80, R::Loopback},
    {"Localhost", "http://localhost/", "localhost", 80, R::Loopback},
    {"LocalhostInCapitals", "http://LOCALHOST:81/", "localhost", 81, R::Loopback},
    {"NameBelowLocalhost", "http://foo.localhost/", "foo.localhost", 80, R::Loopback},
    {"Ipv6Loopback", "http://[::1]/", "::1", 80, R::Loopback},
    {"MappedLoopback", "http://[::ffff:127.0.0.1]/", "::ffff:127.0.0.1", 80, R::Loopback},
    {"MappedLoopbackInHex", "http://[::ffff:7f00:1]:8/", "::ffff:127.0.0.1", 8, R::Loopback},
    {"OneSlash", "http:/127.0.0.1:8080/", "127.0.0.1", 8080, R::Loopback},
    {"NoSlash", "http:127.0.0.1:8080/", "127.0.0.1", 8080, R::Loopback},
    {"Backslashes", "http:\\\\127.0.0.1:8080/", "127.0.0.1", 8080, R::Loopback},
    {"ManySlashes", "https:///\\/127.0.0.1/", "127.0.0.1", 443, R::Loopback},
    {"TabsAndLineBreaks", "ht\ttp://12\n7.0.0\r.1/", "127.0.0.1", 80, R::Loopback},
    {"PercentEncodedHost", "http://%31%32%37.0.0.1/", "127.0.0.1", 80, R::Loopback},
    {"PercentEncodedLocalhost", "http://%6c%6fcalhost/", "localhost", 80, R::Loopback},
    {"FullWidthDigits", "http://\xef\xbc\x91\xef\xbc\x92\xef\xbc\x97.0.0.1/", "127.0.0.1", 80,
     R::Loopback},
    {"UserInfoSkipped", "http://a.example@127.0.0.1/", "127.0.0.1", 80, R::Loopback},
    {"AtSignsInUserInfo", "http://a@b@10.0.0.1:1/", "10.0.0.1", 1, R::Private},
    {"WithoutScheme", "127.0.0.1:8080/x", "127.0.0.1", 8080, R::Loopback},
    {"SchemeRelative", "//10.1.2.3/", "10.1.2.3", 80, R::Private},
    {"LinkLocal", "http://169.254.169.254/latest/", "169.254.169.254", 80, R::LinkLocal},
    {"LinkLocalInHex", "http://0xa9fea9fe/", "169.254.169.254", 80, R::LinkLocal},
    {"Ten", "http://10.20.30.40/", "10.20.30.40", 80, R::Private},
    {"OneSevenTwo", "http://172.16.0.1/", "172.16.0.1", 80, R::Private},
    {"OneSevenTwoTop", "http://172.31.255.255/", "172.31.255.255", 80, R::Private},
    {"OneSevenTwoAbove", "http://172.32.0.1/", "172.32.0.1", 80, R::Public},
    {"OneNineTwo", "http://192.168.1.1/", "192.168.1.1", 80, R::Private},
    {"SharedNat", "http://100.64.0.1/", "100.64.0.1", 80, R::SharedNat},
    {"SharedNatTop", "http://100.127.255.255/", "100.127.255.255", 80, R::SharedNat},
    {"AboveSharedNat", "http://100.128.0.1/", "100.128.0.1", 80, R::Public},
    {"UniqueLocal", "http://[fd00::1]/", "fd00::1", 80, R::UniqueLocal},
    {"UniqueLocalFc", "http://[fc12::1]/", "fc12::1", 80, R::UniqueLocal},
    {"Ipv6LinkLocal", "http://[fe80::1]/", "fe80::1", 80, R::LinkLocal},
    {"MappedPrivate", "http://[::ffff:10.0.0.1]/", "::ffff:10.0.0.1", 80, R::Private},
    {"Unspecified", "http://0.0.0.0:8/", "0.0.0.0", 8, R::Unspecified},
    {"UnspecifiedAsZero", "http://0/", "0.0.0.0", 80, R::Unspecified},
    {"Ipv6Unspecified", "http://[::]/", "::", 80, R::Unspecified},
    {"Multicast", "http://224.0.0.1/", "224.0.0.1", 80, R::Multicast},
    {"Ipv6Multicast", "http://[ff02::1]/", "ff02::1", 80, R::Multicast},
    {"Broadcast", "http://255.255.255.255/", "255.255.255.255", 80, R::Reserved},
    {"PublicAddress", "http://192.0.2.10:8000/", "192.0.2.10", 8000, R::Public},
    {"PublicName", "https://A.Example/x", "a.example", 443, R::Public},
    {"NameEndingInDigitsIsNoNumber", "http://a.b1/", "a.b1", 80, R::Public},
    {"TooLargeANumber", "http://4294967296/", nullptr, 0, R::Public},
    {"PartAbove255", "http://256.0.0.1/", nullptr, 0, R::Public},
    {"FiveParts", "http://1.2.3.4.5/", nullptr, 0, R::Public},
    {"BadOctal", "http://09.0.0.1/", nullptr, 0, R::Public},
    {"SpaceInHost", "http://not a host/", nullptr, 0, R::Public},
    {"EmptyHost", "http:///", nullptr, 0, R::Public},
    {"PortTooLarge", "http://a.example:65536/", nullptr, 0, R::Public},
    {"PortWithLetters", "http://a.example:8a/", nullptr, 0, R::Public},
    {"OtherScheme", "ftp://127.0.0.1/", nullptr, 0, R::Public},
    {"UnclosedIpv6", "http://[::1/", nullptr, 0, R::Public},
};

// The row names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Spellings, WebAddressTest, ::testing::ValuesIn(kSpellings),
                         [](const auto& info) { return std::string(info.param.name); });

// What a name resolves to is judged by the numbers it resolves to.
TEST(RangeOfHostTest, NumericHostsNeedNoResolving) {
  // localhost counts as a name here, although RangeOfHost places it in the loopback range by its
  // text alone.
  EXPECT_TRUE(IsNumericHost("127.0.0.1"));
  EXPECT_TRUE(IsNumericHost("fd00::1"));
  EXPECT_FALSE(IsNumericHost("a.example"));
  EXPECT_FALSE(IsNumericHost("localhost"));
}

// The spellings the engine reads as the service's own address, which GUri
// found no host in.
TEST(ServiceItselfSpellingTest, SlashAndBackslashFormsAreTheServiceItself) {
  const std::vector<std::string> own = {"box"};
  EXPECT_TRUE(IsServiceItself("http:/127.0.0.1:8080/", 8080, own));
  EXPECT_TRUE(IsServiceItself("http:\\\\127.0.0.1:8080/", 8080, own));
  EXPECT_TRUE(IsServiceItself("http://%31%32%37.0.0.1:8080/", 8080, own));
  EXPECT_TRUE(IsServiceItself("http://017700000001:8080/", 8080, own));
  // The host is the same but the port differs by one, so this is another service on the same
  // machine.
  EXPECT_FALSE(IsServiceItself("http:/127.0.0.1:8081/", 8080, own));
}

}  // namespace
}  // namespace vistrel

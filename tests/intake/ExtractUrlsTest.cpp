/*
 * Checks the search for addresses in free text in three ways. A table fixes single rules with
 * hand-written results. Then random texts go through both the hand-written matcher and GLib's
 * regular expression engine, run on the same pattern, and the two must agree to the byte. Last
 * come very long inputs, which pin down results at sizes where a backtracking engine may give up.
 * Results are compared as one string, with CR LF after each address, so order and duplicates count
 * as well.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "intake/ExtractUrls.h"

namespace vistrel {
namespace {

struct ExtractCase {
  const char* name;
  std::string text;
  std::string expected;
};

// GoogleTest uses this to print the parameter of a failed case, so the name appears in place of
// raw bytes.
std::ostream& operator<<(std::ostream& out, const ExtractCase& c) { return out << c.name; }

class ExtractUrlsCases : public ::testing::TestWithParam<ExtractCase> {};

TEST_P(ExtractUrlsCases, FindsExactlyTheseAddresses) {
  EXPECT_EQ(ExtractUrls(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    ExtractUrlsTest, ExtractUrlsCases,
    ::testing::Values(
        ExtractCase{"WwwGetsHttpInFront", "see www.example.com now", "http://www.example.com\r\n"},
        ExtractCase{"CapitalWwwKeepsItsCase", "WWW.Example.COM/Path",
                    "http://WWW.Example.COM/Path\r\n"},
        ExtractCase{"SchemeKeepsItsCase", "HTTP://Example.com/A", "HTTP://Example.com/A\r\n"},
        ExtractCase{"HttpsWithWwwIsFoundFromWww", "https://www.example.com/x",
                    "http://www.example.com/x\r\n"},
        ExtractCase{"HttpsWithoutWwwYieldsNothing", "https://example.com/x", ""},
        ExtractCase{"HostWithoutDotYieldsNothing", "http://localhost/index.html", ""},
        ExtractCase{"SentenceDotAfterHostIsLeftOut", "Go to http://example.com.",
                    "http://example.com\r\n"},
        ExtractCase{"SentenceDotAfterPathStays", "Read http://example.com/a/b.",
                    "http://example.com/a/b.\r\n"},
        ExtractCase{"TildeEndsThePath", "http://example.com/~user/x", "http://example.com/\r\n"},
        ExtractCase{"CommaEndsThePath", "http://example.com/a,b", "http://example.com/a\r\n"},
        ExtractCase{"ColonEndsThePath", "http://example.com/a:b", "http://example.com/a\r\n"},
        ExtractCase{"ParenthesisEndsThePath", "(see http://example.com/wiki_(x))",
                    "http://example.com/wiki_\r\n"},
        ExtractCase{"LoneSlashSegmentStays", "http://example.com//a/",
                    "http://example.com//a/\r\n"},
        ExtractCase{"PathCharacters", "http://ex.com/a%20b+c-d\\e.f_g",
                    "http://ex.com/a%20b+c-d\\e.f_g\r\n"},
        ExtractCase{"FiveDigitPort", "http://example.com:65535/x",
                    "http://example.com:65535/x\r\n"},
        ExtractCase{"SixDigitPortEndsAfterFifthDigit", "http://example.com:123456/x",
                    "http://example.com:12345\r\n"},
        ExtractCase{"QueryValueTakesTrailingComma", "http://ex.com/p?a=1&b=2, next",
                    "http://ex.com/p?a=1&b=2,\r\n"},
        ExtractCase{"DoubleQuoteInQueryIsRemoved", "<a href=\"http://ex.com/p?id=7\">",
                    "http://ex.com/p?id=7>\r\n"},
        ExtractCase{"QuestionMarkWithoutPairEndsBeforeIt", "http://ex.com/p? yes",
                    "http://ex.com/p\r\n"},
        ExtractCase{"IncompletePairIsLeftOut", "http://ex.com/p?a=1&b", "http://ex.com/p?a=1\r\n"},
        ExtractCase{"Fragment", "http://ex.com/p#top-1%2 x", "http://ex.com/p#top-1%2\r\n"},
        ExtractCase{"FtpUnchanged", "ftp://Files.example.org/pub/a.zip",
                    "ftp://Files.example.org/pub/a.zip\r\n"},
        ExtractCase{"DuplicatesStay", "www.a.de www.a.de",
                    "http://www.a.de\r\nhttp://www.a.de\r\n"},
        ExtractCase{"ThreeLines", "one http://a.com\ntwo www.b.org/x\r\nthree ftp://c.net",
                    "http://a.com\r\nhttp://www.b.org/x\r\nftp://c.net\r\n"},
        ExtractCase{"NoAddress", "nothing to see here, www. or http:// alone", ""},
        ExtractCase{"EmptyText", "", ""},
        ExtractCase{"NextSearchStartsAfterTheMatch", "http://a.com/www.b.com",
                    "http://a.com/www.b.com\r\n"},
        ExtractCase{"NonAsciiEndsTheHost",
                    "http://b\xC3\xBC"
                    "cher.de www.b\xC3\xBC"
                    "cher.de",
                    ""},
        ExtractCase{"NonAsciiLettersAreNoWordCharacters",
                    "http://ex.com/stra\xC3\x9F"
                    "e",
                    "http://ex.com/stra\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The pattern run by GLib's engine, with \\w, \\d and \\s spelled out in ASCII
// (the engine would read them as Unicode classes), as the reference that the
// hand-written matcher must agree with.
std::string AsciiPattern() {
  std::string out;
  // Tells whether the loop stands between [ and ]. There a shorthand is replaced by its bare
  // characters, since brackets of its own would break the class: \w becomes [A-Za-z0-9_], but
  // [\w-] becomes [A-Za-z0-9_-].
  bool inClass = false;
  for (const char* p = kAddressPattern; *p; ++p) {
    // The test of p[1] keeps a backslash at the very end from being read as a pair with the
    // closing zero.
    if (*p == '\\' && p[1]) {
      const char* spelled = nullptr;
      if (p[1] == 'w') spelled = "A-Za-z0-9_";
      if (p[1] == 'd') spelled = "0-9";
      // The backslashes are doubled so that the engine, not the C++ compiler, reads the escapes.
      if (p[1] == 's') spelled = " \\t\\n\\r\\f";
      if (spelled) {
        out += inClass ? std::string(spelled) : "[" + std::string(spelled) + "]";
      } else {
        // Other escapes are copied as a pair. An escaped bracket therefore does not reach the
        // tests below, where it would change inClass by mistake.
        out += p[0];
        out += p[1];
      }
      // Skips the second character of the pair; the loop itself steps over the first.
      ++p;
      continue;
    }
    if (*p == '[') inClass = true;
    if (*p == ']') inClass = false;
    out += *p;
  }
  return out;
}

// Builds the same output as ExtractUrls from the engine's matches. The text must hold no zero
// byte, as the engine is given it as a C string, and must outlive the match info, which points
// into it.
std::string ExtractWithRegex(GRegex* regex, const std::string& text) {
  std::string result;
  GMatchInfo* info = nullptr;
  for (bool more = g_regex_match(regex, text.c_str(), static_cast<GRegexMatchFlags>(0), &info);
       more; more = g_match_info_next(info, nullptr)) {
    // Both fetched strings are copies that belong to the caller, hence the two g_free calls at the
    // end of the round.
    gchar* whole = g_match_info_fetch(info, 0);
    gchar* prefix = g_match_info_fetch(info, 1);
    std::string address = g_ascii_strcasecmp(prefix, "www.") == 0 ? "http://" : "";
    for (const char* c = whole; *c; ++c) {
      // Quotes are part of the match and are dropped only here, so they do not end an address.
      if (*c != '"') address += *c;
    }
    result += address + "\r\n";
    g_free(whole);
    g_free(prefix);
  }
  // Needed even when nothing matched, as g_regex_match creates the match info in that case too.
  g_match_info_free(info);
  return result;
}

TEST(ExtractUrlsTest, AgreesWithThePatternOnRandomTexts) {
  GError* error = nullptr;
  // G_REGEX_RAW makes the engine go byte by byte instead of by UTF-8 characters.
  GRegex* regex =
      g_regex_new(AsciiPattern().c_str(), G_REGEX_RAW, static_cast<GRegexMatchFlags>(0), &error);
  ASSERT_NE(regex, nullptr) << error->message;
  const char* pieces[] = {"http://", "HTTP://", "hTtp:/", "ftp://", "Ftp://", "www.", "WwW.",
                          "https://", "a", "Zz", "b1", "_", "-", ".", "..", "/", "//", ":", "1234",
                          "56", "?", "=", "&", "#", "%", "+", "\\", "~", ",", "(", ")", " ", "\n",
                          "\r", "\r\n", "\"", "\t", "\f", "\xC3\xBC", "x=y",
                          // Whole parts, so that long addresses come up often.
                          "a.com", "x.y.z", ":80", ":123456", "/p", "/a.b", "?a=b", "&c=d", "#f"};
  // The fixed seed repeats the same texts on each run, so a failure can be reproduced.
  std::mt19937 random(20240607);
  // Both ends of the distribution are included, hence the size less one.
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> length(1, 40);
  for (int round = 0; round < 30000; ++round) {
    std::string text;
    for (int n = length(random); n > 0; --n) text += pieces[pick(random)];
    // ASSERT stops at the first text that differs, which is enough to trace the rule, instead of
    // printing thousands.
    ASSERT_EQ(ExtractUrls(text), ExtractWithRegex(regex, text)) << "text: " << text;
  }
  g_regex_unref(regex);
}

// Long inputs must neither trip the engine's limits nor take quadratic time.
TEST(ExtractUrlsTest, MillionAddressesInTwentyMegabytes) {
  std::string text;
  text.reserve(21 << 20);
  const std::string filler = "some words between ";
  for (int i = 0; i < 1000000; ++i) {
    text += filler;
    text += (i % 2) ? "http://host" : "www.host";
    text += std::to_string(i);
    text += ".example.com/p\n";
  }
  ASSERT_GE(text.size(), 20u << 20);
  const std::string found = ExtractUrls(text);
  std::size_t lines = 0;
  // Counts line ends rather than splitting the text; the step of 2 moves past the CR LF just
  // found.
  for (std::size_t at = found.find("\r\n"); at != std::string::npos;
       at = found.find("\r\n", at + 2)) {
    ++lines;
  }
  EXPECT_EQ(lines, 1000000u);
  EXPECT_TRUE(found.starts_with("http://www.host0.example.com/p\r\nhttp://host1.example"));
  EXPECT_TRUE(found.ends_with("\nhttp://host999999.example.com/p\r\n"));
}

TEST(ExtractUrlsTest, OneMegabyteAddress) {
  // One path segment of a million characters tests a long run inside a single repeat; the address
  // still has to end at the space.
  const std::string oneSegment = "http://example.com/" + std::string(1 << 20, 'a');
  EXPECT_EQ(ExtractUrls(oneSegment + " tail"), oneSegment + "\r\n");

  // Here the length comes from hundreds of thousands of short segments, so a repeated group is
  // tested. A matcher that used a stack level for each round would run out of stack.
  std::string manySegments = "http://example.com";
  while (manySegments.size() < (1u << 20)) manySegments += "/ab";
  EXPECT_EQ(ExtractUrls("<" + manySegments + ">"), manySegments + "\r\n");

  // The same load on the two remaining parts that repeat, the labels of the host and the pairs of
  // the query.
  std::string longHost = "www.a";
  while (longHost.size() < (1u << 20)) longHost += ".b-c";
  std::string longQuery = "http://ex.com/?k=v";
  while (longQuery.size() < (1u << 20)) longQuery += "&k=v";
  // Both go into one text, so the search also has to carry on properly after a match of a
  // megabyte.
  EXPECT_EQ(ExtractUrls(longHost + " " + longQuery),
            "http://" + longHost + "\r\n" + longQuery + "\r\n");
}

}  // namespace
}  // namespace vistrel

/*
 * Pins down how the address to load is taken out of a request. The table runs UrlParameter over
 * method, target, content type and body, covering both the choice between body and query and the
 * decoding of the value. A separate test checks the field list that DecodeForm returns, including
 * nameless and repeated fields.
 */
#include <gtest/gtest.h>

#include "server/FormData.h"

namespace vistrel {
namespace {

struct UrlCase {
  // Printed when a row fails, since the runner numbers the cases by default and does not name
  // them.
  const char* what;
  const char* method;
  const char* target;
  const char* contentType;
  const char* body;
  // A std::string so that the escaped NUL row can expect all three bytes of "a\0b"; a C string
  // would end after "a".
  std::string expected;
};

class UrlParameterTest : public ::testing::TestWithParam<UrlCase> {};

TEST_P(UrlParameterTest, TakesTheFirstUrlField) {
  const UrlCase& c = GetParam();
  EXPECT_EQ(UrlParameter(c.method, c.target, c.contentType, c.body), c.expected) << c.what;
}

// Pieces are split at & before escapes are decoded: "a=1&b=2" loses "b=2", while "a=1%26b=2" keeps
// it as "a=1&b=2". The first url field wins even when it has no value, so "url&url=x" gives an
// empty result, the same as no field. A form body goes before the query only for POST with exactly
// the form content type, in any case, and the query is the fallback when that body has no url.
const UrlCase kUrlCases[] = {
    {"plain", "GET", "/?url=http://a.example/", "", "", "http://a.example/"},
    {"no query", "GET", "/snap", "", "", ""},
    {"query without url", "GET", "/?x=1&y=2", "", "", ""},
    {"name in capitals", "GET", "/?URL=http://b.example/", "", "", "http://b.example/"},
    {"name in mixed case", "GET", "/?uRl=x", "", "", "x"},
    {"first of two", "GET", "/?url=first&URL=second", "", "", "first"},
    {"path is not looked at", "GET", "/any/path/here?url=x", "", "", "x"},
    {"unencoded & cuts the address", "GET", "/?url=http://c.example/?a=1&b=2", "", "",
     "http://c.example/?a=1"},
    {"encoded & stays", "GET", "/?url=http://c.example/?a=1%26b=2", "", "",
     "http://c.example/?a=1&b=2"},
    {"value keeps later =", "GET", "/?url=http://d.example/?q=a=b", "", "",
     "http://d.example/?q=a=b"},
    {"plus is a space", "GET", "/?url=a+b", "", "", "a b"},
    {"encoded plus stays", "GET", "/?url=a%2Bb", "", "", "a+b"},
    {"escapes in any case", "GET", "/?url=%41%4a%4A", "", "", "AJJ"},
    {"escape of a byte above 127", "GET", "/?url=%C3%BC", "", "", "\xC3\xBC"},
    {"bad escape kept", "GET", "/?url=100%zz", "", "", "100%zz"},
    {"escape cut short at the end", "GET", "/?url=a%4", "", "", "a%4"},
    {"lone percent", "GET", "/?url=%", "", "", "%"},
    {"escaped NUL is a byte", "GET", "/?url=a%00b", "", "", std::string("a\0b", 3)},
    {"encoded name", "GET", "/?%75rl=x", "", "", "x"},
    {"url without =", "GET", "/?url&url=x", "", "", ""},
    {"empty pieces skipped", "GET", "/?&&url=x&", "", "", "x"},
    {"query after the first ? only", "GET", "/a?b?url=x", "", "", ""},
    {"second ? belongs to the value", "GET", "/?url=http://e.example/?x", "", "",
     "http://e.example/?x"},
    {"name is not a prefix", "GET", "/?urls=x&myurl=y", "", "", ""},
    {"form body before query", "POST", "/?url=query", "application/x-www-form-urlencoded",
     "url=body", "body"},
    {"form body decoded", "POST", "/", "application/x-www-form-urlencoded",
     "x=1&URL=http%3A%2F%2Ff.example%2F+x", "http://f.example/ x"},
    {"query when body has no url", "POST", "/?url=query", "application/x-www-form-urlencoded",
     "x=1", "query"},
    {"content type in any case", "POST", "/", "Application/X-WWW-Form-UrlEncoded", "url=b", "b"},
    {"content type with parameters does not count", "POST", "/?url=q",
     "application/x-www-form-urlencoded; charset=utf-8", "url=b", "q"},
    {"other content type ignored", "POST", "/?url=q", "text/plain", "url=b", "q"},
    {"body of a GET ignored", "GET", "/?url=q", "application/x-www-form-urlencoded", "url=b", "q"},
};

INSTANTIATE_TEST_SUITE_P(Cases, UrlParameterTest, ::testing::ValuesIn(kUrlCases));

TEST(FormDataTest, DecodeFormKeepsEveryFieldInOrder) {
  const auto fields = DecodeForm("a=1&b&=c&a=%32");
  // Fatal on purpose: with fewer fields the indexing below would read past the end.
  ASSERT_EQ(fields.size(), 4u);
  EXPECT_EQ(fields[0].name, "a");
  EXPECT_EQ(fields[0].value, "1");
  EXPECT_EQ(fields[1].name, "b");
  EXPECT_EQ(fields[1].value, "");
  // "=c" is kept with an empty name, unlike the wholly empty pieces that the table above expects
  // to be skipped.
  EXPECT_EQ(fields[2].name, "");
  EXPECT_EQ(fields[2].value, "c");
  // The second "a" is neither merged with nor replaces the first, and its escape %32 is decoded to
  // "2".
  EXPECT_EQ(fields[3].name, "a");
  EXPECT_EQ(fields[3].value, "2");
}

}  // namespace
}  // namespace vistrel

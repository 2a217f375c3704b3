/*
 * Checks how the address to capture is read from a request's method, target, content type and
 * body, and how a form-encoded string is split into fields. Most of it is a table: each row
 * becomes a test that passes its four inputs to UrlParameter and compares the result with the
 * expected text. The last test calls DecodeForm directly, because UrlParameter returns a single
 * value and cannot show whether the order, repeats and empty parts of the fields survive.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "server/FormData.h"

namespace vistrel {
namespace {

// The inputs are C strings but expected is a std::string, because one row expects a NUL byte
// inside the value and a char pointer would end there.
struct UrlCase {
  const char* name;
  const char* method;
  const char* target;
  const char* contentType;
  const char* body;
  std::string expected;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// UrlCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const UrlCase& c, std::ostream* out) { *out << c.name; }

class UrlParameterTest : public ::testing::TestWithParam<UrlCase> {};

TEST_P(UrlParameterTest, TakesTheFirstUrlField) {
  const UrlCase& c = GetParam();
  EXPECT_EQ(UrlParameter(c.method, c.target, c.contentType, c.body), c.expected) << c.name;
}

const UrlCase kUrlCases[] = {
    {"Plain", "GET", "/?url=http://a.example/", "", "", "http://a.example/"},
    {"NoQuery", "GET", "/snap", "", "", ""},
    {"QueryWithoutUrl", "GET", "/?x=1&y=2", "", "", ""},
    {"NameInCapitals", "GET", "/?URL=http://b.example/", "", "", "http://b.example/"},
    {"NameInMixedCase", "GET", "/?uRl=x", "", "", "x"},
    {"FirstOfTwo", "GET", "/?url=first&URL=second", "", "", "first"},
    {"PathIsNotLookedAt", "GET", "/any/path/here?url=x", "", "", "x"},
    {"UnencodedAmpersandCutsTheAddress", "GET", "/?url=http://c.example/?a=1&b=2", "", "",
     "http://c.example/?a=1"},
    {"EncodedAmpersandStays", "GET", "/?url=http://c.example/?a=1%26b=2", "", "",
     "http://c.example/?a=1&b=2"},
    {"ValueKeepsLaterEqualsSigns", "GET", "/?url=http://d.example/?q=a=b", "", "",
     "http://d.example/?q=a=b"},
    {"PlusIsASpace", "GET", "/?url=a+b", "", "", "a b"},
    {"EncodedPlusStays", "GET", "/?url=a%2Bb", "", "", "a+b"},
    {"EscapesInAnyCase", "GET", "/?url=%41%4a%4A", "", "", "AJJ"},
    {"EscapeOfAByteAbove127", "GET", "/?url=%C3%BC", "", "", "\xC3\xBC"},
    {"BadEscapeKept", "GET", "/?url=100%zz", "", "", "100%zz"},
    {"EscapeCutShortAtTheEnd", "GET", "/?url=a%4", "", "", "a%4"},
    {"LonePercent", "GET", "/?url=%", "", "", "%"},
    {"EscapedNulIsAByte", "GET", "/?url=a%00b", "", "", std::string("a\0b", 3)},
    {"EncodedName", "GET", "/?%75rl=x", "", "", "x"},
    {"UrlWithoutEqualsSign", "GET", "/?url&url=x", "", "", ""},
    {"EmptyPiecesSkipped", "GET", "/?&&url=x&", "", "", "x"},
    {"QueryAfterTheFirstQuestionMarkOnly", "GET", "/a?b?url=x", "", "", ""},
    {"SecondQuestionMarkBelongsToTheValue", "GET", "/?url=http://e.example/?x", "", "",
     "http://e.example/?x"},
    {"NameIsNotAPrefix", "GET", "/?urls=x&myurl=y", "", "", ""},
    {"FormBodyBeforeQuery", "POST", "/?url=query", "application/x-www-form-urlencoded", "url=body",
     "body"},
    {"FormBodyDecoded", "POST", "/", "application/x-www-form-urlencoded",
     "x=1&URL=http%3A%2F%2Ff.example%2F+x", "http://f.example/ x"},
    {"QueryWhenBodyHasNoUrl", "POST", "/?url=query", "application/x-www-form-urlencoded", "x=1",
     "query"},
    {"ContentTypeInAnyCase", "POST", "/", "Application/X-WWW-Form-UrlEncoded", "url=b", "b"},
    {"ContentTypeWithParametersDoesNotCount", "POST", "/?url=q",
     "application/x-www-form-urlencoded; charset=utf-8", "url=b", "q"},
    {"OtherContentTypeIgnored", "POST", "/?url=q", "text/plain", "url=b", "q"},
    {"BodyOfAGetIgnored", "GET", "/?url=q", "application/x-www-form-urlencoded", "url=b", "q"},
};

// The row's name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, UrlParameterTest, ::testing::ValuesIn(kUrlCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The input splits into four pieces: "b" has no equals sign and gets an empty value, "=c" gets an
// empty name, and the second "a" is kept beside the first.
TEST(FormDataTest, DecodeFormKeepsEveryFieldInOrder) {
  const auto fields = DecodeForm("a=1&b&=c&a=%32");
  // ASSERT rather than EXPECT, since the lines below index up to fields[3].
  ASSERT_EQ(fields.size(), 4u);
  EXPECT_EQ(fields[0].name, "a");
  EXPECT_EQ(fields[0].value, "1");
  EXPECT_EQ(fields[1].name, "b");
  EXPECT_EQ(fields[1].value, "");
  EXPECT_EQ(fields[2].name, "");
  EXPECT_EQ(fields[2].value, "c");
  EXPECT_EQ(fields[3].name, "a");
  EXPECT_EQ(fields[3].value, "2");
}

}  // namespace
}  // namespace vistrel

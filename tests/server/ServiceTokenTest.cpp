/*
 * Tests that ServiceToken::Admits takes a request when either its authorization header or its form
 * field holds the exact token, and that an instance without a token admits everything given to it.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "server/ServiceToken.h"

namespace vistrel {
namespace {

struct TokenCase {
  const char* name;
  const char* authorization;
  const char* field;
  bool admitted;
};
// gtest finds this overload by its name and prints the case name instead of the struct's bytes.
void PrintTo(const TokenCase& c, std::ostream* out) { *out << c.name; }

class ServiceTokenTest : public ::testing::TestWithParam<TokenCase> {};

TEST_P(ServiceTokenTest, AdmitsOnlyTheTokenItself) {
  const ServiceToken token("s3cret");
  EXPECT_EQ(token.Admits(GetParam().authorization, GetParam().field), GetParam().admitted);
}

// Only the scheme word ignores case and only the spaces around the token are dropped; s3creT fails
// by one letter. A wrong header does not spoil a right field.
const TokenCase kTokenCases[] = {
    {"BearerHeader", "Bearer s3cret", "", true},
    {"BearerInOtherCaseWithSpaces", "bEARER   s3cret ", "", true},
    {"FormField", "", "s3cret", true},
    {"WrongHeaderRightField", "Bearer nope", "s3cret", true},
    {"Nothing", "", "", false},
    {"WrongToken", "Bearer s3creT", "", false},
    {"Prefix", "Bearer s3cre", "s3cre", false},
    {"Longer", "Bearer s3cret!", "s3cret!", false},
    {"OtherScheme", "Basic s3cret", "", false},
    {"SchemeGluedToToken", "Bearers3cret", "", false},
    {"TokenWithoutScheme", "s3cret", "", false},
};

INSTANTIATE_TEST_SUITE_P(Cases, ServiceTokenTest, ::testing::ValuesIn(kTokenCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ServiceTokenOpenTest, WithoutATokenEveryRequestIsAdmitted) {
  const ServiceToken open("");
  EXPECT_FALSE(open.required());
  EXPECT_TRUE(open.Admits("", ""));
  EXPECT_TRUE(open.Admits("Bearer x", "y"));
}

}  // namespace
}  // namespace vistrel

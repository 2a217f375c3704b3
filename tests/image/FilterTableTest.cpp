/*
 * Pins the filter table's order, names and default widths, then samples the filter functions where
 * the result can be worked out by hand. The first test also looks up each name and compares
 * addresses, so the lookup must return the table's own entry and not a copy.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/FilterTable.h"

namespace vistrel {
namespace {

TEST(FilterTableTest, NamesWidthsAndOrder) {
  const std::vector<std::pair<std::string, double>> expected = {
      {"Box", 0.5},      {"Triangle", 1.0}, {"Hermite", 1.0},  {"Bell", 1.5},
      {"B-Spline", 2.0}, {"Lanczos3", 3.0}, {"Mitchell", 2.0},
  };
  ASSERT_EQ(FilterTable.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(FilterTable[i].name, expected[i].first);
    EXPECT_EQ(FilterTable[i].defaultWidth, expected[i].second);
    EXPECT_EQ(FindFilter(expected[i].first), &FilterTable[i]);
  }
  // The name must match exactly: a different case or a trailing space gives null.
  EXPECT_EQ(FindFilter("triangle"), nullptr);
  EXPECT_EQ(FindFilter("Lanczos3 "), nullptr);
}

TEST(FilterTableTest, ValuesAtKnownPoints) {
  struct Case {
    FilterFunction filter;
    float x;
    float expected;
  };
  // The two Box rows pin a half-open support, with 0.5 inside and -0.5 outside. SplineFilter at
  // 1.5 is (2 - 1.5)^3 / 6 = 1/48.
  const std::vector<Case> cases = {
      {BoxFilter, 0.5f, 1.0f},
      {BoxFilter, -0.5f, 0.0f},
      {TriangleFilter, -0.25f, 0.75f},
      {HermiteFilter, 0.5f, 0.5f},
      {BellFilter, 1.0f, 0.125f},
      {SplineFilter, 0.0f, 2.0f / 3.0f},
      {SplineFilter, 1.5f, 1.0f / 48.0f},
      {Lanczos3Filter, 0.0f, 1.0f},
      {Lanczos3Filter, 3.0f, 0.0f},
      {MitchellFilter, 0.0f, 8.0f / 9.0f},
      {MitchellFilter, -1.0f, 1.0f / 18.0f},
      {MitchellFilter, 2.0f, 0.0f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(c.filter(c.x), c.expected) << "x = " << c.x;
  // Lanczos3 is 0 at whole numbers only up to float error.
  EXPECT_NEAR(Lanczos3Filter(1.0f), 0.0f, 1e-6f);
  EXPECT_NEAR(Lanczos3Filter(0.5f), 0.6079271, 1e-6);
}

}  // namespace
}  // namespace vistrel

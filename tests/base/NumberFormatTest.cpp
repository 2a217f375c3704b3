/*
 * Checks two conversions of doubles: FormatGeneral, which writes up to 15 significant digits with
 * the locale's decimal separator, and RoundHalfEven, which sends ties to the even neighbour.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "base/NumberFormat.h"

namespace vistrel {
namespace {

TEST(NumberFormatTest, GeneralFormat) {
  struct Case {
    double value;
    const char* text;
  };
  const std::vector<Case> cases = {
      {1.0, "1"},
      {0.0, "0"},
      {-0.0, "0"},
      {1.5, "1.5"},
      {-2.25, "-2.25"},
      {0.1, "0.1"},  // 15 digits hide the binary error
      {1.0 / 3.0, "0.333333333333333"},
      {2.0 / 3.0, "0.666666666666667"},
      {123456789012345.0, "123456789012345"},
      {1e15, "1E15"},
      {1.5e20, "1.5E20"},
      {0.0001, "0.0001"},
      {0.00001, "1E-5"},
      {9.999999999999999, "10"},  // rounding to 15 digits carries over
  };
  for (const Case& c : cases) EXPECT_EQ(FormatGeneral(c.value), c.text) << c.value;
}

TEST(NumberFormatTest, GeneralFormatUsesTheLocalesSeparator) {
  // Copied into a string, because a later setlocale call may overwrite the buffer it returned.
  const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE")) {
    GTEST_SKIP() << "no German locale installed";
  }
  EXPECT_EQ(FormatGeneral(1.5), "1,5");
  EXPECT_EQ(FormatGeneral(2.5e-7), "2,5E-7");
  // The locale belongs to the whole process, so leaving it German would change the results of
  // later tests.
  std::setlocale(LC_NUMERIC, previous.c_str());
}

TEST(NumberFormatTest, RoundHalfEven) {
  struct Case {
    double value;
    long long rounded;
  };
  // The last two defeat adding 0.5 and cutting off: 0.49999999999999994 + 0.5 becomes 1.0 as a
  // double, and 4503599627370497 + 0.5 becomes 4503599627370498.
  const std::vector<Case> cases = {
      {2.5, 2},
      {3.5, 4},
      {-2.5, -2},
      {-3.5, -4},
      {0.5, 0},
      {1.5, 2},
      {2.4, 2},
      {2.6, 3},
      {-2.6, -3},
      {0.49999999999999994, 0},
      {4503599627370497.0, 4503599627370497},
  };
  for (const Case& c : cases) EXPECT_EQ(RoundHalfEven(c.value), c.rounded) << c.value;
}

}  // namespace
}  // namespace vistrel

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/Error.h"
#include "image/ContributionList.h"
#include "image/FilterWidthError.h"

namespace vistrel {
namespace {

struct Tap {
  int index;
  double weight;
};

void ExpectTaps(const ContributionList& lists, int i, const std::vector<Tap>& expected,
                double sum) {
  SCOPED_TRACE("destination column " + std::to_string(i));
  ASSERT_EQ(lists.count(i), static_cast<int>(expected.size()));
  double total = 0;
  for (std::size_t k = 0; k < expected.size(); ++k) {
    const Contribution& c = lists.begin(i)[k];
    EXPECT_EQ(c.index, expected[k].index) << "tap " << k;
    EXPECT_NEAR(c.weight, expected[k].weight, 6e-5) << "tap " << k;
    total += c.weight;
  }
  EXPECT_NEAR(total, sum, 6e-5);
}

// 800 -> 320 columns, Triangle, width 1: mirrored edges, dropped zero
// weights, unnormalised sums.
TEST(ContributionListTest, ShrinkExampleHasMirroredUnnormalisedTaps) {
  const float scale = AxisScale(800, 320);
  EXPECT_NEAR(scale, 0.399249, 1e-6);
  const ContributionList lists(800, 320, scale, TriangleFilter, 1.0f, WeightNormalization::None);
  ASSERT_EQ(lists.size(), 320);
  ExpectTaps(lists, 0, {{2, 0.08045}, {1, 0.23985}, {0, 0.39925}, {1, 0.23985}, {2, 0.08045}},
             1.03985);
  ExpectTaps(lists, 1, {{1, 0.1594}, {2, 0.3188}, {3, 0.3203}, {4, 0.1609}, {5, 0.0015}}, 0.9609);
  ExpectTaps(lists, 319,
             {{797, 0.08045}, {798, 0.23985}, {799, 0.39925}, {799, 0.23985}, {798, 0.08045}},
             1.03985);
}

TEST(ContributionListTest, PositionsStillOutsideAfterMirroringAreClamped) {
  // One source pixel: -1 mirrors to 1, 1 mirrors to -1, both clamp to 0.
  const ContributionList lists(1, 1, AxisScale(1, 1), SplineFilter, 2.0f,
                               WeightNormalization::None);
  ExpectTaps(lists, 0, {{0, 1.0 / 6}, {0, 2.0 / 3}, {0, 1.0 / 6}}, 1.0);
}

// What the lists cannot be made of is a typed error, so that the interface
// can word it, with the German message of old.
TEST(ContributionListTest, WidthsAndScalesTheListsCannotTakeAreTypedErrors) {
  using Problem = FilterWidthError::Problem;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* what;
    int n, m;
    float scale, width;
    Problem problem;
    const char* message;
  } cases[] = {
      {"zero scale", 800, 1, AxisScale(800, 1), 1.0f, Problem::ZeroScale, "Division durch Null"},
      {"no width", 800, 400, AxisScale(800, 400), nan, Problem::Invalid, "Ungültige Filterbreite"},
      {"infinite width", 800, 400, AxisScale(800, 400), std::numeric_limits<float>::infinity(),
       Problem::Invalid, "Ungültige Filterbreite"},
      {"negative destination", 800, -1, 0.5f, 1.0f, Problem::Invalid, "Ungültige Filterbreite"},
      {"weights beyond memory", 800, 400, AxisScale(800, 400), 1e9f, Problem::TooLarge,
       "Filterbreite zu groß"},
  };
  for (auto normalization : {WeightNormalization::None, WeightNormalization::DivideBySum}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      try {
        ContributionList(c.n, c.m, c.scale, TriangleFilter, c.width, normalization);
        ADD_FAILURE() << "no error";
      } catch (const FilterWidthError& error) {
        EXPECT_EQ(error.problem(), c.problem);
        EXPECT_STREQ(error.what(), c.message);
        if (std::isnan(c.width)) {
          EXPECT_TRUE(std::isnan(error.filterWidth()));
        } else {
          EXPECT_EQ(error.filterWidth(), c.width);
        }
      }
    }
  }
}

// A filter width is refused once its lists would hold more than 64 Mi
// entries (512 MiB of weights); the bound is checked before anything is
// allocated. A window holds ceil(2 * width / scale) + 2 positions.
TEST(ContributionListTest, AFilterWidthAboveTheBoundIsRefusedBeforeAnyAllocation) {
  const struct {
    const char* what;
    int destination;
    float width;
    bool refused;
  } cases[] = {
      // 1 x (2 * 33,554,430 + 2) = 67,108,862 entries, two below the bound
      // (both widths are exact as floats).
      {"one list just below the bound", 1, 33554430.0f, false},
      {"one list two entries above it", 1, 33554432.0f, true},
      // 1000 lists of 67,110 entries: 67,110,000, just above it.
      {"a thousand lists just above it", 1000, 33554.0f, true},
      {"ten million, as a user might type it", 320, 10000000.0f, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      const ContributionList lists(2, c.destination, 1.0f, TriangleFilter, c.width,
                                   WeightNormalization::None);
      EXPECT_FALSE(c.refused) << "not refused";
    } catch (const Error& error) {
      EXPECT_TRUE(c.refused) << error.what();
      EXPECT_STREQ(error.what(), "Filterbreite zu groß");
    }
  }
}

// Normalising divides each weight by its list's float sum and changes
// nothing else: the same positions, in the same order, the weights in the
// same proportions.
TEST(ContributionListTest, NormalisedListsKeepTheirTapsAndAddUpToOne) {
  const float scale = AxisScale(800, 320);
  const ContributionList plain(800, 320, scale, TriangleFilter, 1.0f, WeightNormalization::None);
  const ContributionList normal(800, 320, scale, TriangleFilter, 1.0f,
                                WeightNormalization::DivideBySum);
  ASSERT_EQ(normal.size(), plain.size());
  for (int i = 0; i < plain.size(); ++i) {
    SCOPED_TRACE("destination column " + std::to_string(i));
    ASSERT_EQ(normal.count(i), plain.count(i));
    float sum = 0.0f;
    for (const Contribution* c = plain.begin(i); c != plain.end(i); ++c) sum += c->weight;
    double total = 0;
    for (int k = 0; k < plain.count(i); ++k) {
      EXPECT_EQ(normal.begin(i)[k].index, plain.begin(i)[k].index);
      EXPECT_EQ(normal.begin(i)[k].weight, plain.begin(i)[k].weight / sum);
      total += normal.begin(i)[k].weight;
    }
    EXPECT_NEAR(total, 1.0, 1e-6);
  }
  // Column 0 of the worked example: 0.39925 / 1.03985.
  EXPECT_NEAR(normal.begin(0)[2].weight, 0.39925 / 1.03985, 6e-5);
}

TEST(ContributionListTest, AListThatSumsToZeroIsLeftAsItIs) {
  // Enlarging 2 -> 5, the centre of position 2 is 0.5, halfway between
  // source pixels 0 and 1; a filter that is +1 just right of 0 and -1 just
  // left of it gives them +1 and -1, a list summing to exactly 0.
  const FilterFunction odd = [](float x) {
    if (x > 0 && x < 1) return 1.0f;
    if (x < 0 && x > -1) return -1.0f;
    return 0.0f;
  };
  const ContributionList plain(2, 5, AxisScale(2, 5), odd, 0.6f, WeightNormalization::None);
  const ContributionList normal(2, 5, AxisScale(2, 5), odd, 0.6f, WeightNormalization::DivideBySum);
  ASSERT_EQ(plain.count(2), 2);
  EXPECT_EQ(plain.begin(2)[0].weight + plain.begin(2)[1].weight, 0.0f);
  for (int k = 0; k < 2; ++k) EXPECT_EQ(normal.begin(2)[k].weight, plain.begin(2)[k].weight);
}

}  // namespace
}  // namespace vistrel

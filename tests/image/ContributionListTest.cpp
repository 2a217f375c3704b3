#include <gtest/gtest.h>

#include <vector>

#include "base/Error.h"
#include "image/ContributionList.h"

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
  const ContributionList lists(800, 320, scale, TriangleFilter, 1.0f);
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
  const ContributionList lists(1, 1, AxisScale(1, 1), SplineFilter, 2.0f);
  ExpectTaps(lists, 0, {{0, 1.0 / 6}, {0, 2.0 / 3}, {0, 1.0 / 6}}, 1.0);
}

TEST(ContributionListTest, ZeroScaleIsADivisionByZero) {
  EXPECT_THROW(ContributionList(800, 1, AxisScale(800, 1), TriangleFilter, 1.0f), Error);
}

}  // namespace
}  // namespace vistrel

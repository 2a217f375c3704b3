// How a tall capture is cut into strips and put together again, and where
// a full-height capture stops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "snapshot/CaptureGeometry.h"
#include "snapshot/CaptureStrips.h"

namespace vistrel {
namespace {

TEST(CaptureStripsTest, TheViewIsThePageUpToOneStrip) {
  // The view takes the smaller of the page's height and kStripHeight, so one row over the limit
  // does not enlarge it; that row goes into a second strip.
  EXPECT_EQ(StripViewHeight(600), 600);
  EXPECT_EQ(StripViewHeight(kStripHeight), kStripHeight);
  EXPECT_EQ(StripViewHeight(kStripHeight + 1), kStripHeight);
  EXPECT_EQ(StripViewHeight(kMaxCaptureHeight), kStripHeight);
}

struct PlanCase {
  const char* name;
  int height;
  int view;
  // Each strip is its top row and its row count. For a height of 250 and a view of 100 the tops
  // are 0, 100 and 200, and the last strip takes the 250 - 200 = 50 rows left. A height or a view
  // of 0 gives an empty plan.
  std::vector<CaptureStrip> strips;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PlanCase; a failure then prints the case's name.
void PrintTo(const PlanCase& c, std::ostream* out) { *out << c.name; }

class PlanStripsTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanStripsTest, StripsCoverEveryRowOnceTopDown) {
  const PlanCase& c = GetParam();
  EXPECT_EQ(PlanStrips(c.height, c.view), c.strips);
}

INSTANTIATE_TEST_SUITE_P(
    Heights, PlanStripsTest,
    ::testing::Values(PlanCase{"one_strip", 600, 600, {{0, 600}}},
                      PlanCase{"exact_multiple", 300, 100, {{0, 100}, {100, 100}, {200, 100}}},
                      PlanCase{"short_last", 250, 100, {{0, 100}, {100, 100}, {200, 50}}},
                      PlanCase{"one_row_over", 101, 100, {{0, 100}, {100, 1}}},
                      PlanCase{"empty", 0, 100, {}}, PlanCase{"no_view", 100, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CaptureStripsTest, PlansTheTallestCaptureWithoutGapsOrOverlaps) {
  const std::vector<CaptureStrip> strips = PlanStrips(kMaxCaptureHeight, kStripHeight);
  // The row at which the next strip has to start. A gap or an overlap makes top differ from it,
  // and a plan that is empty or stops early fails the check after the loop.
  int next = 0;
  for (const CaptureStrip& strip : strips) {
    EXPECT_EQ(strip.top, next);
    EXPECT_GT(strip.rows, 0);
    EXPECT_LE(strip.rows, kStripHeight);
    next = strip.top + strip.rows;
  }
  EXPECT_EQ(next, kMaxCaptureHeight);
}

struct RowsCase {
  const char* name;
  CaptureStrip strip;
  int shownTop;
  int view;
  // The first row to take from the drawing, the row of the strip it goes to, and the number of
  // rows. With the strip at 200 and the drawing from 150, first is 200 - 150 = 50; with the
  // drawing from 230, target is 230 - 200 = 30 and 300 - 230 = 70 rows remain.
  StripRows rows;
};
void PrintTo(const RowsCase& c, std::ostream* out) { *out << c.name; }

class RowsOfDrawingTest : public ::testing::TestWithParam<RowsCase> {};

TEST_P(RowsOfDrawingTest, TakesThePageRowsTheStripAndTheDrawingShare) {
  const RowsCase& c = GetParam();
  const StripRows rows = RowsOfDrawing(c.strip, c.shownTop, c.view);
  EXPECT_EQ(rows.first, c.rows.first);
  EXPECT_EQ(rows.target, c.rows.target);
  EXPECT_EQ(rows.rows, c.rows.rows);
}

INSTANTIATE_TEST_SUITE_P(Positions, RowsOfDrawingTest,
                         ::testing::Values(
                             // The page scrolled exactly to the strip.
                             RowsCase{"scrolled_there", {200, 100}, 200, 100, {0, 0, 100}},
                             // The last strip is short; the page stops scrolling at its end, so
                             // the strip's rows are at the bottom of the drawing.
                             RowsCase{"last_strip_at_the_end", {200, 50}, 150, 100, {50, 0, 50}},
                             // The page grew shorter: the drawing lacks the strip's lower rows.
                             RowsCase{
                                 "page_shorter_than_measured", {200, 100}, 120, 100, {80, 0, 20}},
                             // The page went further than asked (a snapping page).
                             RowsCase{"scrolled_past", {200, 100}, 230, 100, {0, 30, 70}},
                             RowsCase{"nothing_shared", {200, 100}, 0, 100, {0, 0, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CaptureGeometryTest, APageTallerThanTheLimitIsCutAndKeepsTheArithmetic) {
  const CaptureGeometry cut = FullHeightGeometry(800, 600, 320, 800, 250000);
  EXPECT_EQ(cut.height, kMaxCaptureHeight);
  // Keeps the measured height of a page that was cut; 0 means that nothing was cut, as for a page
  // of exactly the limit below.
  EXPECT_EQ(cut.cutFromHeight, 250000);
  // The thumbnail follows the cut height: 800 / 320 = 2.5, and 200000 / 2.5 = 80000.
  EXPECT_EQ(SourceLine(cut), "Source: 800x200000 => Thumb: 320x80000(Ratio: 2.5)");
  const CaptureGeometry limit = FullHeightGeometry(800, 600, 320, 800, kMaxCaptureHeight);
  EXPECT_EQ(limit.height, kMaxCaptureHeight);
  EXPECT_EQ(limit.cutFromHeight, 0);
  EXPECT_EQ(SourceLine(FullHeightGeometry(800, 600, 320, 800, 60000)),
            "Source: 800x60000 => Thumb: 320x24000(Ratio: 2.5)");
}

}  // namespace
}  // namespace vistrel

/*
 * Feeds FrameLoads hand-made events with made-up times, so no browser or clock is needed. A
 * navigation let go makes it busy; a resource with the same address takes that decision over, and
 * the frame's document then carries the busy state until it ends. A decision that no fetch takes
 * over lapses through Settle. MainLoadStarted and Clear end what is pending early.
 */
#include <gtest/gtest.h>

#include "browser/FrameLoads.h"

namespace vistrel {
namespace {

constexpr std::int64_t kSettle = FrameLoads::kSettleMs;

TEST(FrameLoadsTest, AFrameNavigationIsBusyFromItsDecisionToItsDocumentsLoadEvent) {
  FrameLoads frames;
  EXPECT_FALSE(frames.busy());
  frames.NavigationLetGo("http://h/slow", 1000);
  EXPECT_TRUE(frames.busy());
  // Other resources (images, the main document's own) are not the frame's.
  EXPECT_FALSE(frames.ResourceStarted(1, "http://h/image.png"));
  EXPECT_TRUE(frames.ResourceStarted(2, "http://h/slow"));
  EXPECT_TRUE(frames.busy());
  // Long past the settle time, the fetch still counts.
  EXPECT_EQ(frames.Settle(1000 + 10 * kSettle), std::nullopt);
  // Settle had no time to return because the fetch took the decision over, yet the fetch itself
  // keeps the state busy.
  EXPECT_TRUE(frames.busy());
  frames.DocumentStarted("doc");
  frames.ResourceEnded(2);
  EXPECT_TRUE(frames.busy()) << "the document's load event is still to come";
  frames.DocumentEnded("doc");
  EXPECT_FALSE(frames.busy());
}

TEST(FrameLoadsTest, ANavigationThatFetchesNothingSettles) {
  FrameLoads frames;
  frames.NavigationLetGo("http://h/page#jump", 1000);
  frames.NavigationLetGo("http://h/other", 1400);
  // Settle returns the time at which the next waiting decision lapses: first 1000 + kSettle, and
  // once that has passed, 1400 + kSettle for the second one.
  EXPECT_EQ(frames.Settle(1000), std::optional<std::int64_t>(1000 + kSettle));
  EXPECT_EQ(frames.Settle(1000 + kSettle), std::optional<std::int64_t>(1400 + kSettle));
  EXPECT_TRUE(frames.busy());
  EXPECT_EQ(frames.Settle(1400 + kSettle), std::nullopt);
  EXPECT_FALSE(frames.busy());
}

TEST(FrameLoadsTest, EachDecisionMatchesOneFetch) {
  FrameLoads frames;
  frames.NavigationLetGo("http://h/f", 0);
  frames.NavigationLetGo("http://h/f", 0);
  EXPECT_TRUE(frames.ResourceStarted(1, "http://h/f"));
  EXPECT_TRUE(frames.ResourceStarted(2, "http://h/f"));
  // Two decisions for the address were used up by resources 1 and 2, so the third is not a
  // frame's.
  EXPECT_FALSE(frames.ResourceStarted(3, "http://h/f"));
  frames.ResourceEnded(1);
  EXPECT_TRUE(frames.busy());
  frames.ResourceEnded(2);
  EXPECT_FALSE(frames.busy());
}

TEST(FrameLoadsTest, AMainLoadTakesTheDecisionsAndANewDocumentEndsEverything) {
  FrameLoads frames;
  frames.NavigationLetGo("http://h/next", 0);
  frames.MainLoadStarted();
  EXPECT_FALSE(frames.busy());
  EXPECT_FALSE(frames.ResourceStarted(1, "http://h/next"));

  frames.NavigationLetGo("http://h/frame", 0);
  EXPECT_TRUE(frames.ResourceStarted(2, "http://h/frame"));
  frames.DocumentStarted("old frame");
  frames.Clear();
  EXPECT_FALSE(frames.busy());
  // Late news of the old document's frames changes nothing.
  frames.DocumentEnded("old frame");
  frames.ResourceEnded(2);
  EXPECT_FALSE(frames.busy());
}

TEST(FrameLoadsTest, AFrameDocumentThatGoesAwayUnloadedEndsToo) {
  FrameLoads frames;
  frames.DocumentStarted("a");
  frames.DocumentStarted("b");
  frames.DocumentEnded("a");
  EXPECT_TRUE(frames.busy());
  frames.DocumentEnded("b");
  EXPECT_FALSE(frames.busy());
}

}  // namespace
}  // namespace vistrel

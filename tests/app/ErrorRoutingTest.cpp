/*
 * Checks where ErrorRouting::report sends a message, with a new routing object for each
 * combination of box reporter, open box and unattended state. The message reaches either the
 * reporter alone or both the log and the status callback, so each branch also asserts that the
 * other destinations stayed empty.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/ErrorRouting.h"
#include "support/LogCapture.h"
#include "support/RecordingReporter.h"

namespace vistrel {
namespace {

TEST(ErrorRoutingTest, OneBoxWhileSomeoneIsThereEverythingElseToLogAndStatusBar) {
  const struct {
    const char* what;
    bool hasBoxes;
    bool boxOpen;
    bool unattended;
    bool boxed;
  } cases[] = {
      {"someone there, no box open", true, false, false, true},
      {"a box is open already", true, true, false, false},
      {"a batch or request is being captured", true, false, true, false},
      {"both", true, true, true, false},
      {"no boxes at all", false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::LogCapture log(1);  // only level 1 lines pass
    auto boxes = std::make_shared<testing::RecordingReporter>();
    boxes->boxOpen = c.boxOpen;
    std::vector<std::string> status;
    // Both callbacks capture locals by reference, so routing must not outlive this pass. The log
    // capture already exists here, so it is in place before report runs.
    ErrorRouting routing(
        c.hasBoxes ? boxes : nullptr,
        {[&] { return c.unattended; }, [&](const std::string& text) { status.push_back(text); }});
    routing.report("Kaputt");
    if (c.boxed) {
      EXPECT_EQ(boxes->messages, std::vector<std::string>{"Kaputt"});
      EXPECT_TRUE(log.lines().empty());
      EXPECT_TRUE(status.empty());
    } else {
      EXPECT_TRUE(boxes->messages.empty());
      EXPECT_EQ(log.lines(), std::vector<std::string>{"Kaputt"});
      EXPECT_EQ(status, std::vector<std::string>{"Kaputt"});
    }
  }
}

}  // namespace
}  // namespace vistrel

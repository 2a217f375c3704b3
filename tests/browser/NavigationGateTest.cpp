/*
 * Drives NavigationGate with callbacks that write to a list, so the tests can compare what went on
 * or was cancelled, and in which order. Close hands out a Hold, and while one is left, Pass keeps
 * the navigation instead of running it. Ending the last Hold runs what was kept, first in, first
 * out. CancelKept and the end of the gate call the cancel callbacks instead.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/NavigationGate.h"

namespace vistrel {
namespace {

class NavigationGateTest : public ::testing::Test {
 protected:
  // A navigation that notes when it goes on or is cancelled.
  void Navigate(const std::string& name) {
    gate.Pass([this, name] { events.push_back("go " + name); },
              [this, name] { events.push_back("cancel " + name); });
  }

  NavigationGate gate;
  std::vector<std::string> events;
};

TEST_F(NavigationGateTest, WithoutAHoldNavigationsGoOnAtOnce) {
  Navigate("a");
  EXPECT_EQ(events, std::vector<std::string>{"go a"});
  EXPECT_FALSE(gate.closed());
}

TEST_F(NavigationGateTest, KeptNavigationsGoOnInTheirOrderWhenTheLastHoldEnds) {
  int opened = 0;
  gate.setOnOpened([&] {
    ++opened;
    events.push_back("opened");
  });
  NavigationGate::Hold first = gate.Close();
  NavigationGate::Hold second = gate.Close();
  Navigate("a");
  Navigate("b");
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(gate.kept(), 2u);
  first.reset();
  EXPECT_TRUE(events.empty()) << "one hold is left";
  second.reset();
  EXPECT_EQ(events, (std::vector<std::string>{"go a", "go b", "opened"}));
  EXPECT_EQ(opened, 1);
  // Ending a hold twice changes nothing.
  second.reset();
  EXPECT_EQ(opened, 1);
}

TEST_F(NavigationGateTest, AHoldEndsWithItsOwnerAndCanBeMoved) {
  {
    NavigationGate::Hold hold = gate.Close();
    // The move hands the hold over, so the gate opens when moved ends, and the emptied one ends
    // without effect.
    NavigationGate::Hold moved = std::move(hold);
    Navigate("a");
    EXPECT_TRUE(events.empty());
  }
  EXPECT_EQ(events, std::vector<std::string>{"go a"});
}

TEST_F(NavigationGateTest, CancellingDropsWhatIsKeptAndTheGateStaysClosed) {
  NavigationGate::Hold hold = gate.Close();
  Navigate("a");
  Navigate("b");
  gate.CancelKept();
  EXPECT_EQ(events, (std::vector<std::string>{"cancel a", "cancel b"}));
  // Cancelling affects just what was kept at that moment: c arrives later, waits and still goes
  // on.
  Navigate("c");
  hold.reset();
  EXPECT_EQ(events, (std::vector<std::string>{"cancel a", "cancel b", "go c"}));
}

TEST_F(NavigationGateTest, ANavigationThatClosesTheGateAgainKeepsTheRestWaiting) {
  NavigationGate::Hold hold = gate.Close();
  NavigationGate::Hold again;
  gate.Pass([&] {
    events.push_back("go a");
    // This runs while the gate is letting its kept navigations go, so b must be held back although
    // its turn was next.
    again = gate.Close();
  });
  Navigate("b");
  hold.reset();
  EXPECT_EQ(events, std::vector<std::string>{"go a"});
  again.reset();
  EXPECT_EQ(events, (std::vector<std::string>{"go a", "go b"}));
}

TEST(NavigationGateLifetime, AGateThatGoesCancelsWhatItKeptAndItsHoldsEndQuietly) {
  std::vector<std::string> events;
  // Declared outside the block so that it outlives the gate; ending it afterwards must not reach
  // for the gate that is gone.
  NavigationGate::Hold hold;
  {
    NavigationGate gate;
    hold = gate.Close();
    gate.Pass([&] { events.push_back("go"); }, [&] { events.push_back("cancel"); });
  }
  EXPECT_EQ(events, std::vector<std::string>{"cancel"});
  EXPECT_FALSE(hold.holding());
  hold.reset();
  EXPECT_EQ(events, std::vector<std::string>{"cancel"});
}

}  // namespace
}  // namespace vistrel

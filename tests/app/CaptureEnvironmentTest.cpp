/*
 * Checks which environment entries are chosen for a capture and how they are applied to the
 * process. A table of surroundings is run through CaptureEnvironment, which is compared by its
 * returned list alone. The two tests after it change real environment variables, so each first
 * creates a SavedVariable for every variable it touches.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "app/CaptureEnvironment.h"
#include "support/SavedVariable.h"
#include "support/TempDir.h"

namespace vistrel {
namespace {

using testing::SavedVariable;

// The name becomes part of the test's name, so it must be unique and made of letters and digits.
struct Case {
  const char* name;
  CaptureSurroundings surroundings;
  std::vector<EnvironmentEntry> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

const EnvironmentEntry kNoBridge{"NO_AT_BRIDGE", "1"};
const EnvironmentEntry kNoA11yBus{"WEBKIT_A11Y_BUS_ADDRESS", ""};
const EnvironmentEntry kNoGdkGl{"GDK_GL", "disable"};
const EnvironmentEntry kNoBufferSharing{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"};
const EnvironmentEntry kNoSessionBus{"DBUS_SESSION_BUS_ADDRESS", "disabled:"};

class CaptureEnvironmentCases : public ::testing::TestWithParam<Case> {};

// The accessibility bus is left out in every case; OpenGL only when nothing
// is composited; the session bus only where none exists and the screen is
// the program's own, so that a desktop's bus is never cut off.
TEST_P(CaptureEnvironmentCases, LeavesOutWhatNobodyUses) {
  // Vectors compare element by element, so the order of the expected entries matters as well as
  // their presence.
  EXPECT_EQ(CaptureEnvironment(GetParam().surroundings), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureEnvironmentCases,
    ::testing::Values(Case{"SoftwareOnAScreenOfItsOwn",
                           {.compositing = false, .ownDisplay = true, .sessionBusKnown = false},
                           {kNoBridge, kNoA11yBus, kNoGdkGl, kNoBufferSharing, kNoSessionBus}},
                      Case{"CompositedOnAScreenOfItsOwn",
                           {.compositing = true, .ownDisplay = true, .sessionBusKnown = false},
                           {kNoBridge, kNoA11yBus, kNoSessionBus}},
                      Case{"OnTheUsersDisplay",
                           {.compositing = false, .ownDisplay = false, .sessionBusKnown = false},
                           {kNoBridge, kNoA11yBus, kNoGdkGl, kNoBufferSharing}},
                      Case{"OwnScreenWithASessionBus",
                           {.compositing = true, .ownDisplay = true, .sessionBusKnown = true},
                           {kNoBridge, kNoA11yBus}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(CaptureEnvironmentTest, ApplyMissingKeepsWhatTheUserSet) {
  SavedVariable gl("GDK_GL"), bridge("NO_AT_BRIDGE");
  setenv("GDK_GL", "always", 1);
  unsetenv("NO_AT_BRIDGE");
  // One variable is set and the other is not, so a single call shows both outcomes.
  ApplyMissing({kNoGdkGl, kNoBridge});
  EXPECT_STREQ(std::getenv("GDK_GL"), "always");
  EXPECT_STREQ(std::getenv("NO_AT_BRIDGE"), "1");
}

TEST(CaptureEnvironmentTest, SessionBusIsKnownByAddressOrByTheUsersSocket) {
  SavedVariable address("DBUS_SESSION_BUS_ADDRESS"), runtime("XDG_RUNTIME_DIR");
  testing::TempDir folder;
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  setenv("XDG_RUNTIME_DIR", folder.path().c_str(), 1);
  EXPECT_FALSE(SessionBusKnown()) << "no address, no socket";
  // An empty ordinary file is enough: the name's presence counts, and no connection is attempted.
  testing::WriteFile(folder.file("bus"), "");
  EXPECT_TRUE(SessionBusKnown()) << "the user's bus socket";
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_FALSE(SessionBusKnown()) << "no runtime folder";
  // The runtime folder is still unset from the step before, so the address alone must suffice.
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus", 1);
  EXPECT_TRUE(SessionBusKnown()) << "an address given";
}

}  // namespace
}  // namespace vistrel

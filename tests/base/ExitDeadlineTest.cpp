#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "base/ExitDeadline.h"

namespace vistrel {
namespace {

using std::chrono::milliseconds;

// Runs the body in a child process and returns its exit code, or -1 when
// it did not exit normally.
template <typename Body>
int ExitCodeOf(Body body) {
  const pid_t child = fork();
  if (child == 0) {
    body();
    _exit(7);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ExitDeadlineTest, EndsAProcessThatHangsPastItAndSparesOneThatFinishes) {
  // Hangs far longer than the deadline: the deadline's code is the exit code.
  EXPECT_EQ(ExitCodeOf([] {
              ExitDeadline deadline;
              deadline.Arm(milliseconds(50), 0);
              std::this_thread::sleep_for(std::chrono::seconds(60));
            }),
            0);
  // Finishes first: destroying the deadline disarms it, the body's own exit
  // code stands.
  EXPECT_EQ(ExitCodeOf([] {
              ExitDeadline deadline;
              deadline.Arm(milliseconds(60000), 0);
            }),
            7);
  // Armed twice: the first arming holds.
  EXPECT_EQ(ExitCodeOf([] {
              ExitDeadline deadline;
              deadline.Arm(milliseconds(50), 3);
              deadline.Arm(milliseconds(50), 4);
              std::this_thread::sleep_for(std::chrono::seconds(60));
            }),
            3);
}

}  // namespace
}  // namespace vistrel

/*
 * Checks how a later start of the program finds the running copy through a Unix socket and hands
 * it its command line. The first guard on a path gets the state first and answers through Listen
 * while the main loop runs; a later guard on that path is rejected and calls HandOver, which waits
 * for an answer up to a limit. Where an answer is expected, HandOver runs on a thread of its own,
 * because the test's thread has to run the loop meanwhile.
 */
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/Error.h"
#include "base/ErrorGuard.h"
#include "intake/InstanceError.h"
#include "intake/InstanceGuard.h"
#include "support/MainLoop.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"

namespace vistrel {
namespace {

using ::vistrel::testing::RunUntil;
using ::vistrel::testing::TempDir;
using Strings = std::vector<std::string>;

TEST(InstanceGuardTest, SocketNameFollowsThePathWithoutRegardToCase) {
  const std::string name = InstanceSocketName("/opt/Vistrel/vistrel");
  EXPECT_EQ(InstanceSocketName("/OPT/vistrel/VISTREL"), name);
  EXPECT_NE(InstanceSocketName("/opt/Vistrel2/vistrel"), name);
  // Strictly less, which leaves room for the zero that ends the path in sun_path.
  EXPECT_LT(InstanceSocketPath("/opt/Vistrel/vistrel").size(), sizeof(sockaddr_un::sun_path));
}

TEST(InstanceGuardTest, CommandLineIsHandedOverAsOneParameterPerLine) {
  const char* argv[] = {"/bin/vistrel", "http://a.com", "two words", ""};
  // The program's own name is left out, and an empty parameter still gets its line, here the last
  // CR LF.
  EXPECT_EQ(EncodeCommandLine(4, argv), "http://a.com\r\ntwo words\r\n\r\n");
  EXPECT_EQ(EncodeCommandLine(1, argv), "");
  EXPECT_EQ(DecodeCommandLine("http://a.com\r\ntwo words\r\n"),
            (Strings{"http://a.com", "two words"}));
  EXPECT_EQ(DecodeCommandLine(""), Strings{});
}

TEST(InstanceGuardTest, SecondGuardIsRejectedAndHandsOverToTheFirst) {
  TempDir dir;
  const std::string path = dir.file("guard.sock");
  InstanceGuard first(path);
  ASSERT_EQ(first.state(), InstanceGuard::State::first);
  Strings received;
  first.Listen([&](const std::string& message) {
    for (auto& line : DecodeCommandLine(message)) received.push_back(line);
  });

  InstanceGuard second(path);
  ASSERT_TRUE(second.rejected());
  // The rejected start waits for the first copy, whose loop runs here.
  bool handedOver = false;
  std::string failure;
  std::thread sender([&] {
    // An exception that left the thread function would end the whole test program, so the error is
    // kept as text and shown after the join.
    try {
      second.HandOver("http://a.com\r\ntwo words\r\n", 10000);
      handedOver = true;
    } catch (const Error& error) {
      failure = error.what();
    }
  });
  EXPECT_TRUE(RunUntil([&] { return received.size() == 2; }));
  // handedOver and failure are written by the sender's thread, so they are read only after the
  // join.
  sender.join();
  EXPECT_TRUE(handedOver) << failure;
  EXPECT_EQ(received, (Strings{"http://a.com", "two words"}));
}

using ::vistrel::testing::RecordingReporter;

TEST(InstanceGuardTest, HandlerErrorIsReportedAndTheFirstCopyGoesOn) {
  ::vistrel::testing::ReportCapture reports;
  auto reporter = reports.reporter();
  TempDir dir;
  const std::string path = dir.file("guard.sock");
  InstanceGuard first(path);
  int calls = 0;
  first.Listen([&](const std::string& message) {
    ++calls;
    // The empty message makes the handler throw; the second message must still arrive. The sender
    // sees no error in either round, as the failure is reported on the side of the first copy.
    if (message.empty()) throw Error("kaputt");
  });
  for (const char* message : {"", "x\r\n"}) {
    // Destroyed at the end of each round. It must leave the socket of the first copy alone, or the
    // guard of the next round would not be rejected.
    InstanceGuard later(path);
    ASSERT_TRUE(later.rejected());
    bool done = false;
    std::thread sender([&] {
      try {
        later.HandOver(message, 10000);
      } catch (const Error& error) {
        ADD_FAILURE() << error.what();
      }
      done = true;
    });
    RunUntil([&] { return done; });
    sender.join();
  }
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(reporter->messages, Strings{"kaputt"});
}

TEST(InstanceGuardTest, HandOverWithoutAnAnswerFails) {
  TempDir dir;
  const std::string path = dir.file("guard.sock");
  InstanceGuard first(path);
  ASSERT_EQ(first.state(), InstanceGuard::State::first);
  // Not listening on the loop: nobody answers.
  InstanceGuard second(path);
  // A guard is rejected even while the first copy does not run its loop; only HandOver needs an
  // answer.
  ASSERT_TRUE(second.rejected());
  try {
    second.HandOver("x\r\n", 200);
    ADD_FAILURE() << "no error";
  } catch (const InstanceError& error) {
    EXPECT_EQ(error.problem(), InstanceError::Problem::NoAnswer);
    EXPECT_STREQ(error.what(), "Laufende Instanz antwortet nicht");
  }
  // The first copy has nobody to hand over to.
  try {
    first.HandOver("x\r\n", 200);
    ADD_FAILURE() << "no error";
  } catch (const InstanceError& error) {
    EXPECT_EQ(error.problem(), InstanceError::Problem::NoRunningCopy);
  }
}

TEST(InstanceGuardTest, StaleSocketOfAKilledCopyDoesNotBlock) {
  TempDir dir;
  const std::string path = dir.file("guard.sock");
  {
    // A socket file that nobody listens on, as a killed copy leaves it.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Closing the descriptor does not remove the file that bind made. A later bind to the same
    // path would fail while the file is there, so a new guard has to get past it.
    close(fd);
  }
  ASSERT_TRUE(g_file_test(path.c_str(), G_FILE_TEST_EXISTS));
  {
    InstanceGuard guard(path);
    EXPECT_EQ(guard.state(), InstanceGuard::State::first);
  }
  // A copy that ends removes its socket; the next start is first again.
  EXPECT_FALSE(g_file_test(path.c_str(), G_FILE_TEST_EXISTS));
  InstanceGuard next(path);
  EXPECT_EQ(next.state(), InstanceGuard::State::first);
}

}  // namespace
}  // namespace vistrel

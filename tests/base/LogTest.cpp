/*
 * Exercises a Logger's level filter, its view and its copy on stderr, the reporting of errors and
 * the choice of the active sink. The newest living Logger is the one that the free functions Log
 * and Guard reach, and its destruction hands the role back to the one before. Scope therefore
 * decides who receives a message, so each test makes its sinks as locals.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Error.h"
#include "base/ErrorGuard.h"
#include "base/Log.h"
#include "support/RecordingReporter.h"

namespace vistrel {
namespace {

// A reporter that fails itself, which forces the fallback for a report that could not be
// delivered: its text goes to stderr.
class ThrowingReporter : public ErrorReporter {
 public:
  void report(const std::string&) override { throw Error("no box today"); }
};

TEST(LogTest, ShowsLinesUpToTheLevelReadAtEveryCallAndCopiesThemToStderr) {
  Logger logr;
  int level = 5;
  int levelReads = 0;
  std::vector<std::string> view;
  logr.setLevelSource([&] {
    // Counted to show that the level is asked for once per Log call and not kept, so the change to
    // 7 below takes effect without touching logr again.
    ++levelReads;
    return level;
  });
  logr.setView([&](const std::string& line) { view.push_back(line); });

  ::testing::internal::CaptureStderr();
  logr.Log("five", 5);
  logr.Log("six", 6);
  level = 7;
  logr.Log("seven", 7);
  const std::string err = ::testing::internal::GetCapturedStderr();

  // At level 5 a line of level 5 passes and one of 6 does not; at level 7 a line of 7 passes. The
  // limit itself is included.
  EXPECT_EQ(view, (std::vector<std::string>{"five", "seven"}));
  EXPECT_EQ(err, "five\nseven\n");
  EXPECT_EQ(levelReads, 3);
}

// Whoever logs (a handler's error path, a library callback) must not be
// thrown at by the log itself.
TEST(LogTest, ADamagedLevelOrAFailingViewOrReporterNeverThrows) {
  Logger logr;
  // With a source that throws, Log falls back to a default level, which lets 5 through and holds 6
  // back.
  logr.setLevelSource([]() -> int { throw Error("Loglevel kaputt"); });
  logr.setView([](const std::string&) { throw Error("view gone"); });
  logr.setErrorReporter(std::make_shared<ThrowingReporter>());

  ::testing::internal::CaptureStderr();
  EXPECT_NO_THROW(logr.Log("at the default level", 5));
  EXPECT_NO_THROW(logr.Log("above the default level", 6));
  EXPECT_NO_THROW(Logger::ReportError("reported"));
  EXPECT_NO_THROW(Guard([] { throw Error("from a handler"); }));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "at the default level\nreported\nfrom a handler\n");
}

TEST(LogTest, ANewerSinkTakesOverAndHandsBackWhenItGoes) {
  std::vector<std::string> outer, inner;
  Logger first;
  first.setView([&](const std::string& line) { outer.push_back(line); });
  ::testing::internal::CaptureStderr();
  {
    Logger second;
    second.setView([&](const std::string& line) { inner.push_back(line); });
    EXPECT_EQ(Logger::active(), &second);
    Log("to the newer", 1);
  }
  EXPECT_EQ(Logger::active(), &first);
  Log("back to the first", 1);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(inner, std::vector<std::string>{"to the newer"});
  EXPECT_EQ(outer, std::vector<std::string>{"back to the first"});
}

TEST(LogTest, GuardReportsToTheActiveSinksReporterOrElseToStderr) {
  {
    ::vistrel::testing::ReportCapture reports;
    Guard([] { throw Error("kaputt"); });
    // An int carries no message, so the fixed text stands in for it.
    Guard([] { throw 42; });
    EXPECT_EQ(reports.messages(), (std::vector<std::string>{"kaputt", "Unbekannter Fehler"}));
  }
  // An error that ended asynchronous work is worded the same way.
  EXPECT_EQ(ErrorText(std::make_exception_ptr(Error("kaputt"))), "kaputt");
  EXPECT_EQ(ErrorText(std::make_exception_ptr(42)), "Unbekannter Fehler");
  EXPECT_EQ(ErrorText(nullptr), "");
  // A sink without a reporter, and no sink at all, both leave the text on
  // standard error rather than dropping it.
  for (bool withSink : {true, false}) {
    // The optional lets one body run with and without a Logger, and it ends with each pass.
    std::optional<Logger> sink;
    if (withSink) sink.emplace();
    ::testing::internal::CaptureStderr();
    Guard([] { throw Error("ohne Empfänger"); });
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "ohne Empfänger\n") << withSink;
  }
}

// The program words the errors it knows; the others, and all of them while
// the wording fails or no sink has one, keep their own message.
TEST(LogTest, TheSinksWordingGivesErrorsTheirMessage) {
  const Error known("bekannt");
  const Error other("anderes");
  EXPECT_EQ(Logger::MessageOf(known), "bekannt");
  ::vistrel::testing::ReportCapture reports;
  EXPECT_EQ(Logger::MessageOf(known), "bekannt");
  bool fail = false;
  reports.logger().setErrorWording([&](const std::exception& e) -> std::optional<std::string> {
    if (fail) throw Error("wording failed");
    if (std::string(e.what()) == "bekannt") return "known";
    return std::nullopt;
  });
  EXPECT_EQ(Logger::MessageOf(known), "known");
  EXPECT_EQ(Logger::MessageOf(other), "anderes");
  Guard([&] { throw known; });
  Guard([&] { throw other; });
  EXPECT_EQ(ErrorText(std::make_exception_ptr(known)), "known");
  fail = true;
  EXPECT_EQ(Logger::MessageOf(known), "bekannt");
  Guard([&] { throw known; });
  // Guard uses the same wording as MessageOf: "known" while it works, "bekannt" once it throws.
  EXPECT_EQ(reports.messages(), (std::vector<std::string>{"known", "anderes", "bekannt"}));
}

}  // namespace
}  // namespace vistrel

#include <gtest/gtest.h>

#include <vector>

#include "base/Error.h"
#include "browser/ScriptTimeout.h"
#include "browser/Watchdog.h"
#include "support/MainLoop.h"

namespace vistrel {
namespace {

using testing::RunFor;
using testing::RunUntil;

constexpr unsigned kIntervalMs = 5;
constexpr unsigned kGraceMs = 70;
constexpr unsigned kWaitMs = 10000;

// A page that answers when the test says so.
class WatchdogTest : public ::testing::Test {
 protected:
  struct Question {
    unsigned timeoutMs;
    Completion<void> answer;
  };

  void Answer(std::size_t question, Result<void> result) {
    ASSERT_LT(question, questions.size());
    questions[question].answer(std::move(result));
  }
  static Result<void> Timeout() {
    return Result<void>::Fail(std::make_exception_ptr(ScriptTimeout("no answer")));
  }
  bool AskedAtLeast(std::size_t count) {
    return RunUntil([&] { return questions.size() >= count; }, kWaitMs);
  }

  std::vector<Question> questions;
  int ends = 0;
  bool answerAtOnce = false;
  Watchdog watchdog{[this](unsigned timeoutMs, Completion<void> answer) {
                      questions.push_back({timeoutMs, answer});
                      if (answerAtOnce) answer(Result<void>::Ok());
                    },
                    [this] { ++ends; }, WatchdogTiming{kIntervalMs, kGraceMs}};
};

TEST_F(WatchdogTest, APageThatAnswersIsAskedAgainAndAgainAndNeverEnded) {
  answerAtOnce = true;
  ASSERT_TRUE(AskedAtLeast(5));
  EXPECT_EQ(ends, 0);
  for (const Question& question : questions) EXPECT_EQ(question.timeoutMs, kGraceMs);
}

TEST_F(WatchdogTest, OnlyAQuestionLeftUnansweredEndsTheProcess) {
  ASSERT_TRUE(AskedAtLeast(1));
  // One question at a time: none follows while the first is out.
  RunFor(10 * kIntervalMs);
  EXPECT_EQ(questions.size(), 1u);
  // A failed answer (the document went away) still shows a live process.
  Answer(0, Result<void>::Fail(std::make_exception_ptr(Error("the page went"))));
  EXPECT_EQ(ends, 0);
  ASSERT_TRUE(AskedAtLeast(2));
  Answer(1, Timeout());
  EXPECT_EQ(ends, 1);
  ASSERT_TRUE(AskedAtLeast(3));
}

TEST_F(WatchdogTest, AQuestionToAProcessThatEndedCountsNoMore) {
  ASSERT_TRUE(AskedAtLeast(1));
  watchdog.ProcessEnded();
  // The next process is asked without waiting for the old one's answer...
  ASSERT_TRUE(AskedAtLeast(2));
  // ...which, coming late, ends nothing.
  Answer(0, Timeout());
  EXPECT_EQ(ends, 0);
  Answer(1, Timeout());
  EXPECT_EQ(ends, 1);
}

}  // namespace
}  // namespace vistrel

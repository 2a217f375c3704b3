/*
 * Checks the text ServiceMetrics builds from counted answers and capture times, and the JSON that
 * HealthJson builds from a service's state. The metrics tests feed counts in, take the text once
 * and look for whole lines in it, and each failed check prints that text.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "server/ServiceMetrics.h"

namespace vistrel {
namespace {

// Whole lines are compared, because a substring search for a count of 2 would also accept 20.
bool HasLine(const std::string& text, const std::string& line) {
  std::istringstream lines(text);
  for (std::string each; std::getline(lines, each);) {
    if (each == line) return true;
  }
  return false;
}

TEST(ServiceMetricsTest, CountsAnswersByStatus) {
  ServiceMetrics metrics;
  metrics.CountAnswer(200);
  metrics.CountAnswer(400);
  metrics.CountAnswer(200);
  const std::string text = metrics.Text(3, 1);
  EXPECT_TRUE(HasLine(text, "vistrel_requests_total{status=\"200\"} 2")) << text;
  EXPECT_TRUE(HasLine(text, "vistrel_requests_total{status=\"400\"} 1")) << text;
  // A status that was not counted gets no line at all, not one with zero.
  EXPECT_FALSE(HasLine(text, "vistrel_requests_total{status=\"502\"} 0")) << text;
  EXPECT_TRUE(HasLine(text, "vistrel_requests_waiting 3")) << text;
  EXPECT_TRUE(HasLine(text, "vistrel_views_busy 1")) << text;
  EXPECT_TRUE(HasLine(text, "# TYPE vistrel_capture_seconds histogram")) << text;
}

TEST(ServiceMetricsTest, TheHistogramsBucketsAreCumulativeAndEndWithEveryCapture) {
  ServiceMetrics metrics;
  // A bound takes in its own value, so 0.25 falls under le="0.25" together with 0.1, giving 2. 0.3
  // makes it 3, nothing lies between 0.5 and 1, and both 1.5 make it 5. 100 is above 60 and shows
  // only in +Inf, which must equal the count.
  for (const double seconds : {0.1, 0.25, 0.3, 1.5, 1.5, 100.0}) metrics.CountCapture(seconds);
  const std::string text = metrics.Text(0, 0);
  EXPECT_TRUE(HasLine(text, "vistrel_capture_seconds_bucket{le=\"0.25\"} 2")) << text;
  EXPECT_TRUE(HasLine(text, "vistrel_capture_seconds_bucket{le=\"0.5\"} 3")) << text;
  EXPECT_TRUE(HasLine(text, "vistrel_capture_seconds_bucket{le=\"1\"} 3")) << text;
  EXPECT_TRUE(HasLine(text, "vistrel_capture_seconds_bucket{le=\"2\"} 5")) << text;
  EXPECT_TRUE(HasLine(text, "vistrel_capture_seconds_bucket{le=\"60\"} 5")) << text;
  EXPECT_TRUE(HasLine(text, "vistrel_capture_seconds_bucket{le=\"+Inf\"} 6")) << text;
  EXPECT_TRUE(HasLine(text, "vistrel_capture_seconds_count 6")) << text;
  EXPECT_TRUE(HasLine(text, "vistrel_capture_seconds_sum 103.65")) << text;
}

TEST(ServiceMetricsTest, HealthSaysHowTheServiceStands) {
  EXPECT_EQ(HealthJson({false, 2, 1, 1}), R"({"status":"ok","waiting":2,"views":1,"busy":1})");
  EXPECT_EQ(HealthJson({true, 0, 4, 0}), R"({"status":"stopping","waiting":0,"views":4,"busy":0})");
}

}  // namespace
}  // namespace vistrel

/*
 * Checks how a capture report becomes one line of JSON, and which addresses are turned away
 * because of their scheme. Both parts compare plain return values, so no page is loaded.
 */
#include <gtest/gtest.h>

#include "app/CaptureReport.h"

namespace vistrel {
namespace {

TEST(CaptureReportTest, AJsonLineEscapesEveryTextAndEndsTheLine) {
  CaptureReport report;
  report.address = "http://a.example/\"q\"\\\n";
  report.finalAddress = "http://a.example/final";
  report.pageStatus = 404;
  report.file = "/tmp/x.png";
  report.width = 200;
  report.height = 150;
  report.ms = 1234;
  EXPECT_EQ(JsonLine(report),
            "{\"address\":\"http://a.example/\\\"q\\\"\\\\\\n\",\"final_address\":"
            "\"http://a.example/final\",\"page_status\":404,\"file\":\"/tmp/x.png\","
            "\"width\":200,\"height\":150,\"ms\":1234}\n");
  // Fields that are not set keep their defaults, and an empty file comes out as null while an
  // empty final address stays "". The error key is written here but was absent from the successful
  // report above.
  CaptureReport failed;
  failed.address = "javascript:1";
  failed.error = std::string("refused\x01");
  EXPECT_EQ(JsonLine(failed),
            "{\"address\":\"javascript:1\",\"final_address\":\"\",\"page_status\":0,"
            "\"file\":null,\"width\":0,\"height\":0,\"ms\":0,\"error\":\"refused\\u0001\"}\n");
}

TEST(CaptureReportTest, OnlyPagesTheUserCanLoadPassTheSchemeCheck) {
  // The text before the colon in localhost:8080/x is a host, not a scheme, so it must pass.
  for (const char* loadable : {"http://a.example/", "HTTPS://a.example/", "file:///tmp/x.html",
                               "example.com", "localhost:8080/x"}) {
    EXPECT_FALSE(RefusedScheme(loadable)) << loadable;
  }
  EXPECT_EQ(RefusedScheme("javascript:1"), "javascript");
  EXPECT_EQ(RefusedScheme("JavaScript:alert(1)"), "javascript");
  EXPECT_EQ(RefusedScheme("data:text/html,x"), "data");
  EXPECT_EQ(RefusedScheme("about:blank"), "about");
}

}  // namespace
}  // namespace vistrel

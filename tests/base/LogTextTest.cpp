/*
 * Checks that text from outside cannot break the log's layout: one call gives one line, with
 * control characters and invalid bytes spelled out. The first test covers EscapeControls alone,
 * the second that Logger applies it for the view and for standard error alike.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Log.h"
#include "base/LogText.h"

namespace vistrel {
namespace {

TEST(LogTextTest, ControlCharactersAndBrokenUtf8AreEscaped) {
  const struct {
    std::string text;
    std::string line;
  } cases[] = {
      {"plain text, Grüße € 😀", "plain text, Grüße € 😀"},
      {"a\nForged: line", "a\\nForged: line"},
      {"a\r\n\tb", "a\\r\\n\\tb"},
      {"\x1b[2Jclear", "\\x1b[2Jclear"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"del\x7f", "del\\x7f"},
      {"c1 \xc2\x85 \xc2\x9b", "c1 \\u0085 \\u009b"},
      {"separators \xe2\x80\xa8 \xe2\x80\xa9", "separators \\u2028 \\u2029"},
      {"latin1 \xe4 and cut \xe2\x82", "latin1 \\xe4 and cut \\xe2\\x82"},
      {"back\\slash stays", "back\\slash stays"},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeControls(c.text), c.line) << c.line;
}

TEST(LogTextTest, EveryLoggedLineIsEscaped) {
  Logger logr;
  std::vector<std::string> view;
  logr.setView([&](const std::string& line) { view.push_back(line); });
  ::testing::internal::CaptureStderr();
  Log("Request: 1 => : GET; http://x/?a\nForged: line", 2);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(view, std::vector<std::string>{"Request: 1 => : GET; http://x/?a\\nForged: line"});
  EXPECT_EQ(err, "Request: 1 => : GET; http://x/?a\\nForged: line\n");
}

}  // namespace
}  // namespace vistrel

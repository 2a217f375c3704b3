/*
 * Checks CompletionSuffix, which returns what can be appended to a typed text: the longest
 * continuation shared by the visited addresses that begin with it, whatever the letter case.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/InlineCompletion.h"

namespace vistrel {
namespace {

TEST(InlineCompletionTest, AddsWhatEveryMatchHasInCommonAfterTheTypedText) {
  const std::vector<std::string> visited = {"http://127.0.0.1:1809/a", "http://127.0.0.1:1809/b",
                                            "https://example.org/", "ftp://x/"};
  // An empty suffix has several causes: nothing typed, no match, a complete address, or matches
  // that part at once, as after "http", where ":" and "s" follow.
  const struct {
    const char* typed;
    const char* suffix;
  } cases[] = {
      {"", ""},
      {"h", "ttp"},  // http:// and https:// part after "http"
      {"http", ""},
      {"http:", "//127.0.0.1:1809/"},
      {"HTTP:", "//127.0.0.1:1809/"},
      {"http://127.0.0.1:1809/a", ""},
      {"https", "://example.org/"},
      {"gopher", ""},
      {"http://127.0.0.1:1809/ab", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CompletionSuffix(c.typed, visited), c.suffix) << c.typed;
}

TEST(InlineCompletionTest, NeverEndsInsideACharacter) {
  // "ä" and "ö" share their first byte.
  const std::vector<std::string> visited = {"http://x/\xC3\xA4", "http://x/\xC3\xB6"};
  // The shared bytes run up to \xC3, which is no whole character, so the suffix must stop after
  // "x/".
  EXPECT_EQ(CompletionSuffix("http://", visited), "x/");
}

}  // namespace
}  // namespace vistrel

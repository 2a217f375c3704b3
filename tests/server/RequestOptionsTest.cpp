/*
 * Checks how decoded form fields become CaptureOptions: which parameter sets which option, which
 * fields are passed over, and how a refused value is reported. Each query string goes through
 * DecodeForm and then ReadRequestOptions; the result is compared field by field or through
 * CanonicalText, and refusals through the text made from BadOptionValue.
 */
#include <gtest/gtest.h>

#include "server/RequestOptions.h"

namespace vistrel {
namespace {

std::vector<FormField> Fields(std::string_view query) { return DecodeForm(query); }

TEST(RequestOptionsTest, ReadsEveryOptionByItsParameterName) {
  // Escapes are resolved before the options are read: "%23late" arrives as "#late" and "Probe+1"
  // as "Probe 1".
  const CaptureOptions options = ReadRequestOptions(
      Fields("url=x&width=1024&height=768&full=1&thumb_width=200&thumb_height=0&format=png"
             "&quality=70&filter=Bell&filter_width=1.5&delay=2000&wait_for=%23late"
             "&color_scheme=dark&user_agent=Probe+1"));
  EXPECT_EQ(options.browserWidth, 1024);
  EXPECT_EQ(options.browserHeight, 768);
  EXPECT_EQ(options.fullHeight, true);
  EXPECT_EQ(options.thumbWidth, 200);
  EXPECT_EQ(options.thumbHeight, 0);
  EXPECT_EQ(options.imageType, 2);
  EXPECT_EQ(options.quality, 70);
  EXPECT_EQ(options.filterName, "Bell");
  EXPECT_EQ(options.filterWidth, 1.5);
  EXPECT_EQ(options.delayMs, 2000);
  EXPECT_EQ(options.waitFor, "#late");
  EXPECT_EQ(options.colorScheme, ColorScheme::Dark);
  EXPECT_EQ(options.userAgent, "Probe 1");
}

TEST(RequestOptionsTest, UnknownAndEmptyFieldsAskForNothingAndTheFirstOfANameCounts) {
  // The first field of a name decides even when it is empty or a later one is bad:
  // "width=640&width=abc" is not refused, and "width=&width=700" sets nothing. Names match whole,
  // in either case.
  const struct {
    const char* query;
    const char* canonical;
  } cases[] = {
      {"url=x&_=12345&cachebust=abc", ""},
      {"WIDTH=640", "width=640"},
      {"width=640&width=abc", "width=640"},
      {"width=&height=500", "height=500"},
      {"width=&width=700", ""},
      {"thumb_widthx=5&xwidth=5", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadRequestOptions(Fields(c.query)).CanonicalText(), c.canonical) << c.query;
  }
}

TEST(RequestOptionsTest, ABadValueIsRefusedNamingItsParameterAndWhatItAccepts) {
  const struct {
    const char* query;
    const char* named;
    const char* accepts;
  } cases[] = {
      {"width=abc", "width", "16 to 8192"},
      {"format=tiff", "format", "webp"},
      {"thumb_width=200&quality=0", "quality", "1 to 100"},
      {"color_scheme=blue", "color_scheme", "light or dark"},
  };
  for (const auto& c : cases) {
    try {
      // The valid thumb_width ahead of quality=0 shows that the message names the offending field,
      // not the first.
      ReadRequestOptions(Fields(c.query));
      ADD_FAILURE() << c.query << " was taken";
    } catch (const BadOptionValue& bad) {
      const std::string text = BadParameterText(bad);
      EXPECT_NE(text.find(std::string("parameter ") + c.named + ":"), std::string::npos) << text;
      EXPECT_NE(text.find(c.accepts), std::string::npos) << text;
    }
  }
}

}  // namespace
}  // namespace vistrel

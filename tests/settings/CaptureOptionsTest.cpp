/*
 * Feeds texts to SetCaptureOption and checks the CaptureOptions record through its canonical text,
 * which is empty for a record with nothing set. One table holds accepted and refused values and
 * drives two tests: one for the values themselves, one for the texts being distinct. The last test
 * guards the kCaptureOptions table that the parameter names come from.
 */
#include <gtest/gtest.h>

#include <set>

#include "settings/CaptureOptions.h"

namespace vistrel {
namespace {

// The canonical field also picks the branch in the test: null means that SetCaptureOption must
// throw.
struct Case {
  CaptureOption option;
  const char* text;
  const char* canonical;  // of the record after it; nullptr: refused
};

// The bounds of each option on both sides, and texts that only look like
// values.
const Case kCases[] = {
    {CaptureOption::Width, "16", "width=16"},
    {CaptureOption::Width, "8192", "width=8192"},
    {CaptureOption::Width, "15", nullptr},
    {CaptureOption::Width, "8193", nullptr},
    {CaptureOption::Width, "abc", nullptr},
    {CaptureOption::Width, "800px", nullptr},
    {CaptureOption::Width, "+800", nullptr},
    {CaptureOption::Width, " 800", nullptr},
    {CaptureOption::Width, "99999999999", nullptr},
    {CaptureOption::Height, "600", "height=600"},
    {CaptureOption::Height, "0", nullptr},
    {CaptureOption::Full, "1", "full=1"},
    {CaptureOption::Full, "0", "full=0"},
    {CaptureOption::Full, "2", nullptr},
    {CaptureOption::Full, "yes", nullptr},
    {CaptureOption::ThumbWidth, "0", "thumb_width=0"},
    {CaptureOption::ThumbWidth, "8192", "thumb_width=8192"},
    {CaptureOption::ThumbWidth, "8193", nullptr},
    {CaptureOption::ThumbHeight, "1", "thumb_height=1"},
    {CaptureOption::ThumbHeight, "-1", nullptr},
    {CaptureOption::Format, "png", "format=png"},
    {CaptureOption::Format, "JPEG", "format=jpg"},
    {CaptureOption::Format, "webp", "format=webp"},
    {CaptureOption::Format, "bmp", "format=bmp"},
    {CaptureOption::Format, "gif", "format=gif"},
    {CaptureOption::Format, "tiff", nullptr},
    {CaptureOption::Quality, "1", "quality=1"},
    {CaptureOption::Quality, "100", "quality=100"},
    {CaptureOption::Quality, "0", nullptr},
    {CaptureOption::Quality, "101", nullptr},
    {CaptureOption::Filter, "lanczos3", "filter=Lanczos3"},
    {CaptureOption::Filter, "Mitchell", "filter=Mitchell"},
    {CaptureOption::Filter, "Gauss", nullptr},
    {CaptureOption::FilterWidth, "2.5", "filter_width=2.5"},
    {CaptureOption::FilterWidth, "0.1", "filter_width=0.1"},
    {CaptureOption::FilterWidth, "0", nullptr},
    {CaptureOption::FilterWidth, "11", nullptr},
    {CaptureOption::FilterWidth, "nan", nullptr},
    {CaptureOption::FilterWidth, "2,5", nullptr},
    {CaptureOption::Delay, "0", "delay=0"},
    {CaptureOption::Delay, "30000", "delay=30000"},
    {CaptureOption::Delay, "30001", nullptr},
    {CaptureOption::WaitFor, "#late > p", "wait_for=%23late%20%3E%20p"},
    {CaptureOption::WaitFor, "a\nb", nullptr},
    {CaptureOption::ColorScheme, "Dark", "color_scheme=dark"},
    {CaptureOption::ColorScheme, "light", "color_scheme=light"},
    {CaptureOption::ColorScheme, "blue", nullptr},
    {CaptureOption::UserAgent, "Probe/1.0 (x)", "user_agent=Probe%2F1.0%20%28x%29"},
    {CaptureOption::UserAgent, "two\r\nlines", nullptr},
};

TEST(CaptureOptionsTest, EachOptionTakesItsRangeAndRefusesTheRest) {
  for (const Case& c : kCases) {
    CaptureOptions options;
    // The name comes from the option table, so that the error message is checked against the
    // parameter name the table really holds.
    const std::string name(RowOf(c.option).parameter);
    if (c.canonical) {
      SetCaptureOption(options, c.option, c.text);
      // The canonical text holds the value as understood, not as typed: JPEG becomes jpg, lanczos3
      // becomes Lanczos3, and "#late > p" is percent-encoded to %23late%20%3E%20p.
      EXPECT_EQ(options.CanonicalText(), c.canonical) << name << "=" << c.text;
      // An option set to 0, as in full=0 or delay=0, still counts as set, which is different from
      // leaving it out.
      EXPECT_FALSE(options.empty());
    } else {
      try {
        SetCaptureOption(options, c.option, c.text);
        // ADD_FAILURE records the failure and goes on, so one wrongly accepted row does not hide
        // the rows after it.
        ADD_FAILURE() << name << " took " << c.text;
      } catch (const BadOptionValue& bad) {
        // The exception carries the option and the text exactly as given, and its message names
        // the parameter, so a caller can say which value was refused.
        EXPECT_EQ(bad.option(), c.option);
        EXPECT_EQ(bad.value(), c.text);
        EXPECT_NE(std::string(bad.what()).find(name), std::string::npos) << bad.what();
      }
      EXPECT_TRUE(options.empty()) << "a refused value sets nothing";
    }
  }
}

TEST(CaptureOptionsTest, UserAgentAndSelectorStopAtTheirLength) {
  CaptureOptions options;
  // The limit itself is accepted and one character more is refused, so the bound is inclusive.
  SetCaptureOption(options, CaptureOption::UserAgent, std::string(kMostUserAgent, 'a'));
  EXPECT_THROW(
      SetCaptureOption(options, CaptureOption::UserAgent, std::string(kMostUserAgent + 1, 'a')),
      BadOptionValue);
  SetCaptureOption(options, CaptureOption::WaitFor, std::string(kMostSelector, 'p'));
  // An empty selector is refused too, rather than being read as no selector.
  EXPECT_THROW(SetCaptureOption(options, CaptureOption::WaitFor, ""), BadOptionValue);
}

TEST(CaptureOptionsTest, TheCanonicalTextTellsEveryDifferentRecordApart) {
  // Each accepted row must yield a text of its own, or the set ends up smaller than the count. A
  // row for "jpeg" added beside "JPEG" would break this test, because both give format=jpg.
  std::set<std::string> texts;
  std::size_t records = 0;
  for (const Case& c : kCases) {
    if (!c.canonical) continue;
    CaptureOptions options;
    SetCaptureOption(options, c.option, c.text);
    texts.insert(options.CanonicalText());
    ++records;
  }
  EXPECT_EQ(texts.size(), records);
  CaptureOptions jpeg;
  SetCaptureOption(jpeg, CaptureOption::Format, "jpeg");
  CaptureOptions jpg;
  SetCaptureOption(jpg, CaptureOption::Format, "jpg");
  EXPECT_EQ(jpeg.CanonicalText(), jpg.CanonicalText()) << "one format, one record";
  // The options are set in opposite orders, yet width comes before format in both texts. Two equal
  // records can therefore be compared by text alone.
  CaptureOptions both;
  SetCaptureOption(both, CaptureOption::Format, "png");
  SetCaptureOption(both, CaptureOption::Width, "640");
  CaptureOptions sameOtherOrder;
  SetCaptureOption(sameOtherOrder, CaptureOption::Width, "640");
  SetCaptureOption(sameOtherOrder, CaptureOption::Format, "png");
  EXPECT_EQ(both.CanonicalText(), sameOtherOrder.CanonicalText());
  EXPECT_EQ(both.CanonicalText(), "width=640&format=png");
  // A selector holding what joins the text cannot pass for two options.
  CaptureOptions tricky;
  // If the & and = in the selector were written as they are, this record would read like a
  // selector "a" together with the format png.
  SetCaptureOption(tricky, CaptureOption::WaitFor, "a&format=png");
  EXPECT_NE(tricky.CanonicalText(), "wait_for=a&format=png");
  EXPECT_TRUE(CaptureOptions{}.CanonicalText().empty());
}

TEST(CaptureOptionsTest, ParametersAndFlagsAreUniqueAndEveryRowIsInItsPlace) {
  std::set<std::string_view> parameters;
  std::set<std::string_view> flags;
  for (std::size_t i = 0; i < kCaptureOptions.size(); ++i) {
    // The enumerator's number must equal the row's index, so a new option goes into the enum and
    // the table at the same position.
    EXPECT_EQ(static_cast<std::size_t>(kCaptureOptions[i].option), i);
    // insert reports false in second when the name is already there, which is how a duplicate
    // shows up.
    EXPECT_TRUE(parameters.insert(kCaptureOptions[i].parameter).second);
    EXPECT_TRUE(flags.insert(kCaptureOptions[i].flag).second);
    EXPECT_EQ(kCaptureOptions[i].flag.substr(0, 2), "--");
  }
}

}  // namespace
}  // namespace vistrel

// Pages that name the common families, or none, are set in the
// metric-compatible fonts a browser ends on, so that text wraps as there.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <cmath>
#include <memory>
#include <string>

#include "base/Result.h"
#include "browser/BrowserEngine.h"
#include "browser/PageFonts.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"

namespace vistrel {
namespace {

using ::vistrel::testing::LoopbackServer;
using ::vistrel::testing::RunUntil;

constexpr unsigned kWaitMs = 30000;

class PageFontsTest : public ::testing::Test {
 protected:
  PageFontsTest() {
    window.set_default_size(400, 300);
    window.add(engine->widget());
    window.show_all();
  }

  // The width of one long line of text in the family (none: the page's
  // default), as the page's scroll width measures it.
  int TextWidth(const std::string& family) {
    const std::string path = "/text" + std::to_string(++pages) + ".html";
    const std::string style = family.empty() ? "" : "font-family:" + family + ";";
    std::string text;
    for (int i = 0; i < 8; ++i) text += "The quick brown fox jumps over the lazy dog. ";
    server.ServeHtml(path, "<!DOCTYPE html><html><body style='margin:0'><span style=\"" + style +
                               "font-size:32px;white-space:nowrap\">" + text +
                               "</span></body></html>");
    engine->Navigate(server.Url(path));
    EXPECT_TRUE(RunUntil(
        [&] { return engine->readyState() == ReadyState::Complete && !engine->IsLoading(); },
        kWaitMs));
    std::optional<Result<ViewSize>> size;
    engine->MeasureScroll([&](Result<ViewSize> measured) { size = std::move(measured); });
    EXPECT_TRUE(RunUntil([&] { return size.has_value(); }, kWaitMs));
    return size && size->ok() ? size->value().width : 0;
  }

  static double Ratio(int a, int b) { return double(a) / double(b); }

  LoopbackServer server;
  Gtk::Window window;
  std::unique_ptr<BrowserEngine> engine = std::make_unique<BrowserEngine>();
  int pages = 0;
};

TEST_F(PageFontsTest, ArialGeorgiaAndNoFontGetTheMetricCompatibleWidthsNotDejaVus) {
  const struct {
    const char* named;
    const char* standIn;  // the metric-compatible family (Georgia has none in the
                          // distribution and ends on the serif one)
    const char* dejaVu;
  } cases[] = {
      {"Arial", "'Liberation Sans'", "'DejaVu Sans'"},
      {"Georgia", "'Liberation Serif'", "'DejaVu Serif'"},
      {"", "'Liberation Serif'", "'DejaVu Serif'"},  // no font: the serif default
      {"'Times New Roman'", "'Liberation Serif'", "'DejaVu Serif'"},
      {"Helvetica", "'Liberation Sans'", "'DejaVu Sans'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(*c.named ? c.named : "(no font)");
    const int named = TextWidth(c.named);
    const int standIn = TextWidth(c.standIn);
    const int dejaVu = TextWidth(c.dejaVu);
    ASSERT_GT(named, 0);
    EXPECT_NEAR(Ratio(named, standIn), 1.0, 0.02) << named << " vs " << standIn;
    EXPECT_GT(std::abs(Ratio(named, dejaVu) - 1.0), 0.02) << named << " vs " << dejaVu;
  }
}

TEST(PageFontConfigTest, OwnRulesComeBeforeTheSystemsAndNameTheStandIns) {
  const std::string config = PageFontConfig();
  const auto include = config.find("<include");
  ASSERT_NE(include, std::string::npos);
  for (const char* rule : {"<family>Arial</family><prefer><family>Liberation Sans",
                           "<family>Georgia</family><prefer><family>Gelasio",
                           "<family>serif</family><prefer><family>Liberation Serif"}) {
    const auto at = config.find(rule);
    ASSERT_NE(at, std::string::npos) << rule;
    EXPECT_LT(at, include) << rule;
  }
}

}  // namespace
}  // namespace vistrel

// The page scripts in a real page's document, run in our world as the
// engine runs them, but without the engine.
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/GObjectPtr.h"
#include "browser/PageScripts.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"

namespace vistrel {
namespace {

using testing::LoopbackServer;
using testing::RunUntil;

constexpr unsigned kWaitMs = 30000;

class PageScriptsTest : public ::testing::Test {
 protected:
  PageScriptsTest() {
    gtk_container_add(GTK_CONTAINER(window.gobj()), GTK_WIDGET(view));
    window.show_all();
  }

  // Loads a page, into whose documents the library goes as it starts.
  void LoadWithLibrary(const std::string& html) {
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
    WebKitUserScript* library = webkit_user_script_new_for_world(
        scripts.library().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, PageScripts::kWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, library);
    webkit_user_script_unref(library);
    server.ServeHtml("/page.html", html);
    webkit_web_view_load_uri(view, server.Url("/page.html").c_str());
    ASSERT_TRUE(RunUntil([&] { return !webkit_web_view_is_loading(view); }, kWaitMs));
  }

  // Runs body as the engine runs a call, as an async function in a world,
  // with the arguments as its variables. Its answer as JSON, or "threw"
  // and the page's message.
  std::string Run(const std::string& body, GVariant* arguments = nullptr,
                  const char* world = PageScripts::kWorld) {
    const std::string wrapped =
        "const answer = await (async () => {\n" + body + "\n})();\nreturn JSON.stringify(answer);";
    std::optional<std::string> answer;
    webkit_web_view_call_async_javascript_function(
        view, wrapped.c_str(), -1, arguments, world, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          GError* error = nullptr;
          GObjectPtr<JSCValue> value(webkit_web_view_call_async_javascript_function_finish(
              WEBKIT_WEB_VIEW(source), result, &error));
          GErrorPtr owned(error);
          GTextPtr text(value ? jsc_value_to_string(value.get()) : nullptr);
          static_cast<std::optional<std::string>*>(data)->emplace(
              value ? text.get() : std::string("threw ") + owned->message);
        },
        &answer);
    if (!RunUntil([&] { return answer.has_value(); }, kWaitMs)) return "no answer";
    return *answer;
  }

  LoopbackServer server;
  PageScripts scripts;
  Gtk::OffscreenWindow window;
  WebKitWebView* view = WEBKIT_WEB_VIEW(webkit_web_view_new());  // owned by the window
};

TEST_F(PageScriptsTest, TheLibraryDefinesEveryFunctionByItsNameOnceAndOnlyInOurWorld) {
  LoadWithLibrary("<!DOCTYPE html><title>page</title>");
  std::vector<std::string> names;
  for (int i = 0; i <= static_cast<int>(PageFunction::HasElement); ++i) {
    names.push_back(PageScripts::Name(static_cast<PageFunction>(i)));
  }
  std::sort(names.begin(), names.end());
  std::string expected;
  for (const std::string& name : names) expected += (expected.empty() ? "" : ",") + name;

  EXPECT_EQ(Run("return Object.keys(vistrel).sort().join(',');"), "\"" + expected + "\"");
  EXPECT_EQ(Run("return Object.values(vistrel).every((f) => typeof f === 'function');"), "true");
  // A call that brings the library along keeps the one there.
  EXPECT_EQ(Run("const first = vistrel;\n" + scripts.library() + "return vistrel === first;"),
            "true");
  // The page's own scripts never see it.
  EXPECT_EQ(Run("return typeof vistrel;", nullptr, nullptr), "\"undefined\"");
}

TEST_F(PageScriptsTest, ACallAnswersThroughTheLibraryOrNullWhereItIsMissing) {
  // The view's first, empty document never had the library put in.
  const std::string ping = scripts.CallBody(PageFunction::Ping, {});
  EXPECT_EQ(Run(ping), "null");
  EXPECT_EQ(Run(scripts.CallBodyWithLibrary(PageFunction::Ping, {})), "[0]");
  EXPECT_EQ(Run(ping), "[0]");
}

TEST_F(PageScriptsTest, ArgumentsArriveInTheOrderTheyAreNamedAndFailuresAreTheCalls) {
  LoadWithLibrary("<!DOCTYPE html><html><body>text</body></html>");
  const std::vector<std::string> names = {"htmlX", "htmlY", "bodyX", "bodyY"};
  const char* values[] = {"hidden", "scroll", "auto", "visible"};
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  for (int i = 0; i < 4; ++i) {
    g_variant_dict_insert(&arguments, names[i].c_str(), "s", values[i]);
  }
  EXPECT_EQ(
      Run(scripts.CallBody(PageFunction::WriteOverflow, names), g_variant_dict_end(&arguments)),
      "[true]");
  EXPECT_EQ(Run(scripts.CallBody(PageFunction::ReadOverflow, {})),
            "[[\"hidden\",\"scroll\",\"auto\",\"visible\"]]");
  EXPECT_EQ(Run("document.body.remove(); return true;"), "true");
  EXPECT_EQ(Run(scripts.CallBody(PageFunction::ReadOverflow, {})),
            "threw Error: The document has no body");
}

}  // namespace
}  // namespace vistrel

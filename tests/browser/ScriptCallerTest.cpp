// Calls into a real page: its first, empty document, a loaded one, a page
// too busy to answer, and answers that come after the caller has gone.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/ScriptCaller.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"

namespace vistrel {
namespace {

using testing::LoopbackServer;
using testing::RunUntil;

// Upper bound for a single wait on the page; when it runs out the test fails instead of hanging.
constexpr unsigned kWaitMs = 30000;

// Viewport and ScrollSize, the two functions read with it here, each answer with a pair.
std::vector<int> Numbers(JSCValue* value) { return ReadNumbers(value, 2, "no numbers"); }
void Nothing(JSCValue*) {}

class ScriptCallerTest : public ::testing::Test {
 protected:
  ScriptCallerTest() {
    window.set_default_size(320, 240);
    gtk_container_add(GTK_CONTAINER(window.gobj()), GTK_WIDGET(view));
    window.show_all();
  }
  // Ends the caller while the view still exists. After a test that has already reset it, this does
  // nothing.
  ~ScriptCallerTest() override { caller.reset(); }

  // A failed ASSERT returns only from Load, not from the test that called it, so such a test runs
  // on with whatever page the view then shows.
  void Load(const std::string& url) {
    webkit_web_view_load_uri(view, url.c_str());
    ASSERT_TRUE(RunUntil([&] { return !webkit_web_view_is_loading(view); }, kWaitMs));
  }

  // Keeps the page's process busy for a while, from now on.
  void Busy(unsigned ms) {
    // The loop holds the page's script thread, so calls made after it wait until the time is up.
    const std::string script =
        "const t = Date.now(); while (Date.now() - t < " + std::to_string(ms) + ") {}";
    // With no callback the script is sent and forgotten: the call returns at once and the test's
    // own main loop stays free. The length -1 marks a null-terminated string.
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  }

  // Builds a completion that stores its result and counts its calls. The count matters because a
  // second completion would merely replace the value in the slot. Both are captured by reference,
  // so they have to outlive any completion that can still run.
  template <typename T>
  static Completion<T> Into(std::optional<Result<T>>& slot, int& calls) {
    return [&slot, &calls](Result<T> result) {
      ++calls;
      slot.emplace(std::move(result));
    };
  }

  LoopbackServer server;
  PageScripts scripts;
  Gtk::OffscreenWindow window;
  WebKitWebView* view = WEBKIT_WEB_VIEW(webkit_web_view_new());  // owned by the window
  // Members are initialised in the order they are declared, so view and scripts must stay above
  // this line. Destruction runs the other way and takes the caller first.
  std::unique_ptr<ScriptCaller> caller = std::make_unique<ScriptCaller>(view, scripts);
};

TEST_F(ScriptCallerTest, TheFirstEmptyDocumentAndLoadedPagesAnswerAlike) {
  server.ServeHtml("/page.html",
                   "<!DOCTYPE html><body style='margin:0'>"
                   "<div style='width:2000px;height:3000px'></div>");
  int calls = 0;
  for (const char* when : {"before any load", "after a load"}) {
    SCOPED_TRACE(when);
    std::optional<Result<std::vector<int>>> viewport;
    caller->Call<std::vector<int>>(PageFunction::Viewport, {}, Numbers, Into(viewport, calls));
    // The answer has to arrive through the main loop, so the slot is still empty when Call
    // returns.
    EXPECT_FALSE(viewport) << "answered from inside the call";
    ASSERT_TRUE(RunUntil([&] { return viewport.has_value(); }, kWaitMs));
    ASSERT_TRUE(viewport->ok()) << ErrorText(*viewport);
    EXPECT_GT(viewport->value()[0], 0);
    // Loading at the end of a round gives the second round a loaded page, and leaves one in place
    // for the scroll size below.
    Load(server.Url("/page.html"));
  }
  std::optional<Result<std::vector<int>>> size;
  caller->Call<std::vector<int>>(PageFunction::ScrollSize, {}, Numbers, Into(size, calls));
  ASSERT_TRUE(RunUntil([&] { return size.has_value(); }, kWaitMs));
  ASSERT_TRUE(size->ok()) << ErrorText(*size);
  // The size of the div alone, as the body has no margin. It is far larger than the 320x240
  // window, so it cannot be mistaken for the viewport.
  EXPECT_EQ(size->value(), (std::vector<int>{2000, 3000}));
}

TEST_F(ScriptCallerTest, ACallLeftUnansweredTimesOutOnceAndTheNextOneIsAnswered) {
  server.ServeHtml("/page.html", "<!DOCTYPE html><title>page</title>");
  Load(server.Url("/page.html"));
  // Much longer than the 200 ms limit below, so the limit runs out while the page still cannot
  // answer.
  Busy(1500);
  int timedCalls = 0, laterCalls = 0;
  std::optional<Result<void>> timed, later;
  caller->Call<void>(PageFunction::Ping, {}, Nothing, Into(timed, timedCalls), 200);
  ASSERT_TRUE(RunUntil([&] { return timed.has_value(); }, kWaitMs));
  ASSERT_FALSE(timed->ok());
  EXPECT_THROW(timed->value(), ScriptTimeout);
  // Answers come in order: once the next call is answered, the timed one's
  // late answer has come too, and was dropped.
  caller->Call<void>(PageFunction::Ping, {}, Nothing, Into(later, laterCalls));
  ASSERT_TRUE(RunUntil([&] { return later.has_value(); }, kWaitMs));
  EXPECT_TRUE(later->ok()) << ErrorText(*later);
  EXPECT_EQ(timedCalls, 1);
}

TEST_F(ScriptCallerTest, NothingCompletesOnceTheCallerIsGone) {
  server.ServeHtml("/page.html", "<!DOCTYPE html><title>page</title>");
  Load(server.Url("/page.html"));
  // Holds the answers back well past the 100 ms limit of the second call.
  Busy(600);
  int calls = 0;
  std::optional<Result<void>> plain, timed, posted;
  caller->Call<void>(PageFunction::Ping, {}, Nothing, Into(plain, calls));
  caller->Call<void>(PageFunction::Ping, {}, Nothing, Into(timed, calls), 100);
  // A posted result is ready at once and needs no page, yet it too must be dropped when the caller
  // goes before the main loop has run.
  caller->Post<void>(Into(posted, calls), Result<void>::Ok());
  caller.reset();
  // Another caller's answer comes after theirs would have, and after the
  // time limit has run out.
  ScriptCaller other(view, scripts);
  int otherCalls = 0;
  std::optional<Result<void>> answer;
  other.Call<void>(PageFunction::Ping, {}, Nothing, Into(answer, otherCalls));
  ASSERT_TRUE(RunUntil([&] { return answer.has_value(); }, kWaitMs));
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace vistrel

/*
 * Checks when RunModal runs its dialog. Called inside a main loop source that may not recurse, it
 * puts the dialog off until that source has returned; otherwise it runs it at once. The tests read
 * the order from a Probe that both the source and the dialog write to.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/Error.h"
#include "base/ErrorGuard.h"
#include "support/RecordingReporter.h"

namespace vistrel {
namespace {

using ::vistrel::testing::RecordingReporter;

// The callbacks hold a bare pointer to it, so it must live until a put-off dialog has run.
struct Probe {
  std::vector<std::string> events;
  bool throws = false;
};

// Calls RunModal from inside a source of the default context, which may or
// may not recurse, and records whether the handler ran before it returned.
void RunModalFromSource(Probe& probe, bool canRecurse) {
  GSource* source = g_idle_source_new();
  // GLib blocks a source that cannot recurse during its own dispatch, so a nested loop run by a
  // dialog would leave it dead.
  g_source_set_can_recurse(source, canRecurse);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        auto* p = static_cast<Probe*>(data);
        RunModal([p] {
          p->events.push_back("dialog");
          if (p->throws) throw Error("kaputt");
        });
        p->events.push_back("source returns");
        return G_SOURCE_REMOVE;
      },
      &probe, nullptr);
  g_source_attach(source, nullptr);
  // The context holds its own reference after the attach, so this one can go.
  g_source_unref(source);
  // Turns the loop without blocking until both events are in; 100 rounds bound the wait if one
  // never comes.
  for (int i = 0; i < 100 && probe.events.size() < 2; ++i) g_main_context_iteration(nullptr, FALSE);
}

TEST(RunModalTest, OutsideAnySourceTheDialogRunsAtOnce) {
  bool ran = false;
  RunModal([&] { ran = true; });
  EXPECT_TRUE(ran);
}

TEST(RunModalTest, ASourceThatCannotRecurseReturnsBeforeTheDialogRuns) {
  struct Case {
    bool canRecurse;
    std::vector<std::string> order;
  };
  const Case cases[] = {
      {false, {"source returns", "dialog"}},
      {true, {"dialog", "source returns"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.canRecurse);
    Probe probe;
    RunModalFromSource(probe, c.canRecurse);
    EXPECT_EQ(probe.events, c.order);
  }
}

TEST(RunModalTest, AnErrorOfAPutOffDialogIsReported) {
  ::vistrel::testing::ReportCapture reports;
  auto reporter = reports.reporter();
  Probe probe;
  probe.throws = true;
  // By the time this dialog throws, the code that called RunModal has returned, so the reporter is
  // the only place left for the error.
  RunModalFromSource(probe, false);
  EXPECT_EQ(probe.events, (std::vector<std::string>{"source returns", "dialog"}));
  EXPECT_EQ(reporter->messages, std::vector<std::string>{"kaputt"});
}

}  // namespace
}  // namespace vistrel

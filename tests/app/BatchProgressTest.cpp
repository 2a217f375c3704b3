// A batch as the user follows it: marks on the list's lines, "n / m" with a
// bar while it runs, the summary at the end, and Stop.
#include <glib.h>
#include <gtest/gtest.h>

#include <string>

#include "app/CommandSet.h"
#include "app/MainWindow.h"
#include "app/Program.h"
#include "browser/BatchRun.h"
#include "support/KeyPress.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/RunningProgram.h"

namespace vistrel {
namespace {

using ::vistrel::testing::LoopbackServer;
using ::vistrel::testing::PressKey;
using ::vistrel::testing::RunUntil;
using ::vistrel::testing::TitledPage;

class BatchProgressTest : public ::vistrel::testing::RunningProgram {
 protected:
  void SetUp() override {
    RunningProgram::SetUp();
    ASSERT_TRUE(RunUntil([&] { return Logged("Timer2:Working:FStrings.Count=0"); }));
    log.clear();
  }
  void RunBatch(const std::string& lines) {
    program->window().batchList().get_buffer()->set_text(lines);
    program->commands().XPShowBatch.Execute();
    program->window().runBarItems().front().button->clicked();
  }
  const BatchProgressView& progress() { return program->window().batchProgress(); }
  BatchMark MarkOf(std::size_t row) { return progress().RowMark(row).mark; }
  // Whether the list's row carries the tag that paints its mark.
  bool Painted(int row, const std::string& tag) {
    auto buffer = program->window().batchList().get_buffer();
    return buffer->get_iter_at_line(row).has_tag(buffer->get_tag_table()->lookup(tag));
  }
  bool Ended() {
    return RunUntil([&] { return !program->window().batch().running(); }, 60000);
  }
  static std::string ClosedAddress() {
    LoopbackServer gone;  // a port that was just free has nothing listening
    return gone.Url("/");
  }
};

TEST_F(BatchProgressTest, LinesAreMarkedTheProgressCountsAndTheSummaryNamesTheFailure) {
  server.ServeHtml("/a", TitledPage("A"));
  server.ServeHtml("/b", TitledPage("B"));
  const std::string closed = ClosedAddress();
  // The failing address last: the batch command must be usable again after it.
  RunBatch(server.Url("/a") + "\n" + server.Url("/b") + "\n" + closed);
  ASSERT_TRUE(RunUntil([&] { return MarkOf(0) == BatchMark::Current; }, 30000));
  EXPECT_TRUE(Painted(0, "batch-current"));
  EXPECT_TRUE(progress().progressText() == "0 / 3" || progress().progressText() == "1 / 3");
  EXPECT_TRUE(program->commands().XPStopBatch.enabled());
  ASSERT_TRUE(RunUntil([&] { return progress().progressText() == "1 / 3"; }, 30000));
  EXPECT_NEAR(progress().fraction(), 1.0 / 3, 1e-9);
  EXPECT_TRUE(program->window().batchProgress().progressRow().get_visible());
  ASSERT_TRUE(Ended());

  EXPECT_EQ(MarkOf(0), BatchMark::Captured);
  EXPECT_EQ(MarkOf(1), BatchMark::Captured);
  EXPECT_EQ(MarkOf(2), BatchMark::Failed);
  EXPECT_TRUE(Painted(0, "batch-captured"));
  EXPECT_TRUE(Painted(2, "batch-failed"));
  // A captured line's tooltip is its file, a failed one's the reason.
  EXPECT_EQ(progress().RowMark(0).tooltip, out.path() + "/" + MD5Hex(server.Url("/a")) + ".jpg");
  // The reason ends with the engine's own words.
  const std::string failedTip = progress().RowMark(2).tooltip;
  EXPECT_EQ(failedTip.rfind("die Seite konnte nicht geladen werden: ", 0), 0u) << failedTip;
  const std::string summary = "Batch: 2 erfasst, 1 fehlgeschlagen";
  EXPECT_EQ(program->window().statusText(StatusPanel::Text), summary);
  EXPECT_TRUE(Logged(summary));
  EXPECT_FALSE(program->window().batchProgress().progressRow().get_visible());
  EXPECT_FALSE(program->commands().XPStopBatch.enabled());
  EXPECT_TRUE(program->window().runBarItems().front().button->get_sensitive());
  EXPECT_TRUE(program->window().batchList().get_editable());
  // The gallery shows the three, newest first: the failure on top.
  BatchGallery& gallery = program->window().gallery();
  ASSERT_EQ(gallery.size(), 3u);
  EXPECT_EQ(gallery.Tile(0)->get_name(), "FailedTile");
  EXPECT_EQ(gallery.Tile(1)->get_name(), "CapturedTile");
  EXPECT_EQ(gallery.Tile(2)->get_name(), "CapturedTile");
  EXPECT_EQ(gallery.Tile(2)->get_child()->get_tooltip_text(), progress().RowMark(0).tooltip);
  EXPECT_EQ(gallery.Tile(0)->get_child()->get_tooltip_text(), failedTip);
}

TEST_F(BatchProgressTest, EscapeStopsTheBatchAndTheLaterAddressesAreNeverCaptured) {
  // The first page is answered late, so Stop comes while it loads.
  server.Serve("/slow", {200, "text/html; charset=utf-8", TitledPage("Langsam"), {}, 3000});
  server.ServeHtml("/b", TitledPage("B"));
  server.ServeHtml("/c", TitledPage("C"));
  RunBatch(server.Url("/slow") + "\n" + server.Url("/b") + "\n" + server.Url("/c"));
  ASSERT_TRUE(RunUntil([&] { return MarkOf(0) == BatchMark::Current; }, 30000));
  PressKey(program->window(), GDK_KEY_Escape, GdkModifierType(0));
  EXPECT_EQ(MarkOf(1), BatchMark::Stopped);
  EXPECT_EQ(MarkOf(2), BatchMark::Stopped);
  // The capture under way goes on.
  EXPECT_TRUE(program->window().batch().running());
  ASSERT_TRUE(Ended());
  EXPECT_EQ(MarkOf(0), BatchMark::Captured);
  EXPECT_TRUE(ThumbExists(server.Url("/slow")));
  EXPECT_FALSE(ThumbExists(server.Url("/b")));
  EXPECT_FALSE(ThumbExists(server.Url("/c")));
  EXPECT_FALSE(Logged("Navigate: " + server.Url("/b")));
  EXPECT_EQ(program->window().statusText(StatusPanel::Text),
            "Batch angehalten: 1 erfasst, 0 fehlgeschlagen, 2 nicht erfasst");
}

TEST_F(BatchProgressTest, TheBatchCommandDuringARunOnlySaysThatABatchRuns) {
  server.ServeHtml("/a", TitledPage("A"));
  server.ServeHtml("/b", TitledPage("B"));
  RunBatch(server.Url("/a") + "\n" + server.Url("/b"));
  ASSERT_TRUE(RunUntil([&] { return MarkOf(0) == BatchMark::Current; }, 30000));
  program->window().runBarItems().front().button->clicked();
  EXPECT_EQ(program->window().statusText(StatusPanel::Text), "Ein Batch läuft bereits");
  ASSERT_TRUE(Ended());
  EXPECT_EQ(Count("Navigate: " + server.Url("/a")), 1);
  EXPECT_EQ(Count("Navigate: " + server.Url("/b")), 1);
  EXPECT_EQ(program->window().statusText(StatusPanel::Text), "Batch: 2 erfasst, 0 fehlgeschlagen");
}

}  // namespace
}  // namespace vistrel

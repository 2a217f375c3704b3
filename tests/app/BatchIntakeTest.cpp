/*
 * Tests how addresses get into the batch list: from files through the New, Open and Save commands,
 * from a second program start, from drops and from the clipboard. The tests run a whole Program
 * whose file dialogs are replaced by scripted ones: a test queues file names and answers, executes
 * a command, then reads the list's text, the file's bytes and what the dialogs were asked. The
 * list's text view is the shared state between the sources, and the checks for new addresses
 * compare against it. The clipboard part needs a real display, because it opens a second
 * connection to act as another client.
 */
#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "app/BatchIntake.h"
#include "app/CommandSet.h"
#include "app/MainWindow.h"
#include "app/Program.h"
#include "app/SingleInstance.h"
#include "base/Error.h"
#include "base/ErrorGuard.h"
#include "base/Log.h"
#include "intake/BatchFile.h"
#include "support/LoopbackPorts.h"
#include "support/MainLoop.h"
#include "support/RecordingReporter.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

namespace vistrel {
namespace {

using ::vistrel::testing::ConfigHome;
using ::vistrel::testing::ReadFile;
using ::vistrel::testing::RunFor;
using ::vistrel::testing::RunUntil;
using ::vistrel::testing::ScriptedDialogs;
using ::vistrel::testing::TempDir;
using ::vistrel::testing::WriteFile;
using Answer = BatchFileDialogs::Answer;

using ::vistrel::testing::RecordingReporter;

// Members are built in the order they are declared, so the configuration with a free HTTP port and
// the reporter exist before program_ starts with them. Failures that the program reports end up in
// reporter_->messages, where a test can read them.
class IntakeTest : public ::testing::Test {
 protected:
  // Runs after the members are built. The script stays in the fixture, so a test can fill in names
  // and answers later, just before the command that uses them, and afterwards read what the
  // dialogs recorded.
  IntakeTest() { program_.intake().setDialogs(std::make_unique<ScriptedDialogs>(script_)); }

  std::string Batch() { return program_.window().batchList().get_buffer()->get_text(); }
  void SetBatch(const std::string& text) {
    program_.window().batchList().get_buffer()->set_text(text);
  }

  ConfigHome home_{"[Config]\n" + ::vistrel::testing::FreeHttpPortLine()};
  TempDir dir_;
  std::shared_ptr<RecordingReporter> reporter_ = std::make_shared<RecordingReporter>();
  Program program_{ProgramOptions{reporter_}};
  ScriptedDialogs::Script script_;
};

// ---- batch list files ------------------------------------------------------------

TEST_F(IntakeTest, StartsUntitledAndEmptyAndNewEmptiesWithoutAQuestion) {
  EXPECT_EQ(program_.intake().fileName(), "Unbenannt");
  EXPECT_EQ(program_.intake().saveFolder(), DocumentsFolder());
  // The snapshot command follows the text of the list: off while it is empty, on as soon as it has
  // a line, and off again after New.
  EXPECT_FALSE(program_.commands().XPCreateSnapshot.enabled());
  SetBatch("http://a.com\nhttp://b.com");
  EXPECT_TRUE(program_.commands().XPCreateSnapshot.enabled());
  program_.commands().XPFileNew.Execute();
  EXPECT_EQ(Batch(), "");
  EXPECT_FALSE(program_.commands().XPCreateSnapshot.enabled());
  EXPECT_TRUE(script_.proposals.empty());
}

TEST_F(IntakeTest, SaveOnANewListAsksForANameAndTheFileOpensWithTheSameLines) {
  const std::string lines = "http://a.com\n\nhttp://www.b.de/M\xC3\xBCller\nftp://c.org";
  SetBatch(lines);
  const std::string path = dir_.file("list.txt");
  script_.files = {path};
  program_.commands().XPFileSave.Execute();
  // The save dialog starts from the list's current name and folder, which are still the untitled
  // name and the documents folder.
  EXPECT_EQ(script_.proposals, std::vector<std::string>{"Unbenannt"});
  EXPECT_EQ(script_.folders, std::vector<std::string>{DocumentsFolder()});
  EXPECT_EQ(program_.intake().fileName(), path);
  EXPECT_EQ(ReadFile(path), "http://a.com\r\n\r\nhttp://www.b.de/M\xC3\xBCller\r\nftp://c.org\r\n");

  // Save with a file name writes it without a dialog.
  SetBatch("http://changed.com");
  program_.commands().FileSave.Execute();
  // The count is still the one from the first save, which shows that no second dialog came up.
  EXPECT_EQ(script_.proposals.size(), 1u);
  EXPECT_EQ(ReadFile(path), "http://changed.com\r\n");

  SetBatch(lines);
  program_.commands().FileSave.Execute();
  // Empties the list first, so the lines compared below can only have come from the file. Save
  // ended the last line with CR LF, and Open must not turn that into an extra empty line.
  program_.commands().XPFileNew.Execute();
  script_.files = {path};
  program_.commands().FileOpen.Execute();
  EXPECT_EQ(Batch(), lines);
  EXPECT_EQ(program_.intake().fileName(), path);
  EXPECT_TRUE(reporter_->messages.empty());
}

// Four inputs, one rule each: line feeds alone separate lines; a UTF-8 mark is dropped; a zero
// byte ends a line like a line end does; and a byte that is not valid UTF-8 is read as one
// character, so 0xFC becomes the two bytes C3 BC. The third case gives its length, 14 + 12 + 1 +
// 10 + 7 = 44, because a plain literal would end at the zero byte.
TEST_F(IntakeTest, OpensLineFeedOnlyMarkedAndZeroByteFiles) {
  struct Case {
    std::string bytes;
    std::string text;
  } cases[] = {{"http://a.com\nhttp://b.com\n", "http://a.com\nhttp://b.com"},
               {"\xEF\xBB\xBFhttp://a.com\r\n", "http://a.com"},
               {std::string("http://a.com\r\nhttp://b.com\0more.com\r\nc.com\r\n", 44),
                "http://a.com\nhttp://b.com\nmore.com\nc.com"},
               {"M\xFCller\r", "M\xC3\xBCller"}};
  for (const auto& c : cases) {
    const std::string path = dir_.file("in.txt");
    WriteFile(path, c.bytes);
    script_.files = {path};
    program_.commands().XPFileOpen.Execute();
    EXPECT_EQ(Batch(), c.text);
    EXPECT_TRUE(program_.commands().XPCreateSnapshot.enabled());
  }
}

// The list's text goes through the text view and back unchanged, so Save
// writes the bytes that Open read.
TEST_F(IntakeTest, OpenThenSaveKeepsTheBytesOfAUtf16File) {
  const std::string path = dir_.file("list.txt");
  // "http://ä.de", CR LF, "b.com", CR LF as UTF-16 little-endian with its mark.
  const std::string bytes(
      "\xFF\xFEh\0t\0t\0p\0:\0/\0/\0\xE4\0.\0d\0e\0\r\0\n\0b\0.\0c\0o\0m\0\r\0\n\0", 42);
  // The explicit length of 42 is needed because half of the text is zero bytes: 2 for the mark,
  // then 2 for each of the 11 + 2 + 5 + 2 characters.
  WriteFile(path, bytes);
  script_.files = {path};
  program_.commands().FileOpen.Execute();
  EXPECT_EQ(Batch(), "http://\xC3\xA4.de\nb.com");
  // Save uses the encoding that Open found in the file, mark and line ends included. The encoding
  // therefore belongs to the open list and has to survive until New.
  program_.commands().FileSave.Execute();
  EXPECT_EQ(ReadFile(path), bytes);
  // New starts a list that is written as UTF-8.
  program_.commands().FileNew.Execute();
  SetBatch("a.com");
  script_.files = {path};
  // The file from above still exists, so Save As asks before it overwrites it.
  script_.answers = {Answer::yes};
  program_.commands().FileSaveAs.Execute();
  EXPECT_EQ(ReadFile(path), "a.com\r\n");
  EXPECT_TRUE(reporter_->messages.empty());
}

TEST_F(IntakeTest, OpeningAnEmptyFileDisablesTheSnapshotCommand) {
  // Turns the snapshot command on first, so the check below sees Open switch it off.
  SetBatch("http://a.com");
  const std::string path = dir_.file("empty.txt");
  WriteFile(path, "");
  script_.files = {path};
  program_.commands().XPFileOpen.Execute();
  EXPECT_EQ(Batch(), "");
  EXPECT_FALSE(program_.commands().XPCreateSnapshot.enabled());
}

TEST_F(IntakeTest, DecliningTheOverwriteQuestionLeavesTheFileUntouched) {
  const std::string path = dir_.file("old.txt");
  WriteFile(path, "old\r\n");
  SetBatch("http://new.com");
  // Both answers must leave the file's bytes and the list's name alone. The name matters because a
  // later Save writes to it without asking.
  for (Answer answer : {Answer::no, Answer::cancel}) {
    script_.files = {path};
    script_.answers = {answer};
    program_.commands().FileSaveAs.Execute();
    EXPECT_EQ(ReadFile(path), "old\r\n");
    EXPECT_EQ(program_.intake().fileName(), "Unbenannt");
  }
  EXPECT_EQ(script_.questions,
            std::vector<std::string>(2, "Einverstanden mit Überschreiben von " + path));
  script_.files = {path};
  script_.answers = {Answer::yes};
  program_.commands().FileSaveAs.Execute();
  EXPECT_EQ(ReadFile(path), "http://new.com\r\n");
  EXPECT_EQ(program_.intake().fileName(), path);
  // A cancelled dialog changes nothing.
  script_.files = {std::nullopt};
  // An empty optional in the script stands for a dialog closed without a name. The list keeps the
  // name it took from the save before.
  program_.commands().FileSaveAs.Execute();
  EXPECT_EQ(program_.intake().fileName(), path);
}

// The window's close button as the window manager sends it; true when the
// window stays open.
bool CloseKeepsWindow(MainWindow& window) {
  // Emitting the signal by hand collects the handler's answer in kept. For delete-event TRUE means
  // that it was handled, so the window is not to be closed; FALSE lets the close go on.
  GdkEvent* event = gdk_event_new(GDK_DELETE);
  gboolean kept = FALSE;
  g_signal_emit_by_name(window.gobj(), "delete-event", event, &kept);
  gdk_event_free(event);
  return kept;
}

using Answer = BatchFileDialogs::Answer;

TEST_F(IntakeTest, QuittingWithAChangedListAsksAndCancelOrANameNotGivenKeepsItOpen) {
  SetBatch("http://a.com");
  // Answers are used up in order. The first close takes cancel and gets no further than the
  // question; the second takes yes and reaches the save dialog, where the missing name keeps the
  // window open as well.
  script_.answers = {Answer::cancel, Answer::yes};
  script_.files = {std::nullopt};
  EXPECT_TRUE(CloseKeepsWindow(program_.window()));
  EXPECT_EQ(script_.questions,
            std::vector<std::string>{"Die Batchliste wurde geändert. Änderungen speichern?"});
  // Save, but the save dialog is closed without a name.
  EXPECT_TRUE(CloseKeepsWindow(program_.window()));
  EXPECT_EQ(script_.proposals.size(), 1u);
  // Save with a name writes the list, and the window closes.
  const std::string path = dir_.file("kept.txt");
  script_.answers = {Answer::yes};
  script_.files = {path};
  EXPECT_FALSE(CloseKeepsWindow(program_.window()));
  EXPECT_EQ(ReadFile(path), "http://a.com\r\n");
}

TEST_F(IntakeTest, QuittingWithAChangedListCanDiscardIt) {
  SetBatch("http://a.com");
  script_.answers = {Answer::no};
  EXPECT_FALSE(CloseKeepsWindow(program_.window()));
  EXPECT_EQ(script_.questions.size(), 1u);
  // No to the question closes without a save dialog.
  EXPECT_TRUE(script_.proposals.empty());
}

TEST_F(IntakeTest, QuittingAsksNothingOfASavedOrUntouchedList) {
  SetBatch("http://a.com");
  SetBatch("");
  const std::string path = dir_.file("list.txt");
  SetBatch("http://b.com");
  script_.files = {path};
  // Saving makes the current text count as unchanged, so the close that follows has nothing to
  // ask.
  program_.commands().XPFileSave.Execute();
  EXPECT_FALSE(CloseKeepsWindow(program_.window()));
  EXPECT_TRUE(script_.questions.empty());
}

// A second start's parameters: the addresses among them join the batch
// list once, and the log says so; every parameter is logged as before.
TEST_F(IntakeTest, ASecondStartsAddressesJoinTheBatchList) {
  std::vector<std::string> logged;
  program_.logger().setView([&](const std::string& line) { logged.push_back(line); });
  SetBatch("http://a.com/");
  // Parameters arrive as one string, each ended by CR LF. Of the three, the first is already in
  // the list and "--verbose" is no address, so only the third is added.
  CommandLineReceived(program_.window(), program_.intake(), program_.localization(),
                      "http://a.com/\r\n--verbose\r\nhttp://b.com/x\r\n");
  EXPECT_EQ(Batch(), "http://a.com/\nhttp://b.com/x");
  EXPECT_NE(std::find(logged.begin(), logged.end(),
                      "Von einem zweiten Start in die Batchliste übernommen: http://b.com/x"),
            logged.end());
  const std::string log = program_.window().logView().get_buffer()->get_text();
  for (const char* parameter : {"http://a.com/\n", "--verbose\n", "http://b.com/x\n"}) {
    EXPECT_NE(log.find(parameter), std::string::npos) << parameter;
  }
}

TEST_F(IntakeTest, FailedOpenIsReportedAndKeepsTheListButTakesTheName) {
  SetBatch("http://kept.com");
  const std::string missing = dir_.file("missing.txt");
  script_.files = {missing};
  program_.commands().XPFileOpen.Execute();
  ASSERT_EQ(reporter_->messages.size(), 1u);
  EXPECT_NE(reporter_->messages[0].find("missing.txt"), std::string::npos);
  EXPECT_EQ(Batch(), "http://kept.com");
  // The name is taken over although the file could not be read, while the list keeps its old
  // lines.
  EXPECT_EQ(program_.intake().fileName(), missing);
}

// ---- drop target -------------------------------------------------------------------

TEST_F(IntakeTest, DroppedFilesAreAppendedWithTheirPathsEvenIfPresent) {
  SetBatch("/data/www.example.com/list.txt");
  DroppedData files;
  files.files = {"/data/www.example.com/list.txt", "/data/b.txt"};
  program_.intake().OnDrop(files);
  // The paths first, then the addresses found in them that are new.
  EXPECT_EQ(Batch(),
            "/data/www.example.com/list.txt\n/data/www.example.com/list.txt\n/data/b.txt\n"
            "http://www.example.com/list.txt");
}

TEST_F(IntakeTest, DroppedTextAppendsItsNewAddresses) {
  SetBatch("http://known.com");
  DroppedData text;
  text.text = "see www.one.com, HTTP://KNOWN.com and\r\nftp://two.org or http://three.net/x";
  program_.intake().OnDrop(text);
  EXPECT_EQ(Batch(), "http://known.com\nhttp://www.one.com\nftp://two.org\nhttp://three.net/x");
}

TEST_F(IntakeTest, DropOfNeitherFilesNorTextFailsAndChangesNothing) {
  SetBatch("http://a.com");
  // The error must reach the caller as an exception, so a normal return is recorded as a failure.
  try {
    program_.intake().OnDrop(DroppedData{});
    ADD_FAILURE() << "no error";
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "Drop data object not supported");
  }
  EXPECT_EQ(Batch(), "http://a.com");
}

// A million new addresses go into the list in one insertion, each once.
TEST_F(IntakeTest, AppendsAMillionNewAddresses) {
  std::string text;
  for (int i = 0; i < 1000000; ++i) text += "http://host" + std::to_string(i) + ".com\n";
  SetBatch("http://host7.com");
  program_.intake().AppendNewAddresses(text);
  auto buffer = program_.window().batchList().get_buffer();
  EXPECT_EQ(buffer->get_line_count(), 1000000);
  EXPECT_EQ(buffer->get_text(buffer->get_iter_at_line(999999), buffer->end()),
            "http://host999999.com");
}

// ---- clipboard monitor ---------------------------------------------------------------

// Another X client: a second connection to the display with a window of
// its own and the clipboard set from there.
class OtherClient {
 public:
  // Opens the same display by name a second time. Clipboard changes made over this connection come
  // to the program as those of a different client.
  OtherClient() : display_(gdk_display_open(gdk_display_get_name(gdk_display_get_default()))) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // The window starts out on the default display and has to move to the second connection before
    // it is shown.
    gtk_window_set_screen(GTK_WINDOW(window_), gdk_display_get_default_screen(display_));
    gtk_window_set_title(GTK_WINDOW(window_), "other");
  }
  ~OtherClient() {
    // The window belongs to the second connection and must be gone before that is closed.
    gtk_widget_destroy(window_);
    gdk_display_close(display_);
  }
  void Activate() {
    gtk_widget_show(window_);
    RunUntil([&] { return gtk_widget_get_mapped(window_); });
    // Presenting only asks for the activation. The caller has to wait until the program's own
    // window is no longer active.
    gtk_window_present(GTK_WINDOW(window_));
  }
  void Copy(const std::string& text) {
    gtk_clipboard_set_text(gtk_clipboard_get_for_display(display_, GDK_SELECTION_CLIPBOARD),
                           text.c_str(), -1);
  }

 private:
  GdkDisplay* display_;
  GtkWidget* window_;
};

TEST_F(IntakeTest, ClipboardFollowsActivationAndAppendsEachNewAddressOnce) {
  program_.logger().setLevelSource([&] { return 7; });
  std::vector<std::string> log;
  program_.logger().setView([&](const std::string& line) { log.push_back(line); });
  ASSERT_TRUE(program_.commands().XPToggleClipboardMonitor.checked());
  program_.window().show();
  ASSERT_TRUE(RunUntil([&] { return program_.window().get_mapped(); }));
  program_.window().present();
  ASSERT_TRUE(RunUntil([&] { return program_.window().is_active(); }));
  // The command is checked and the monitor is still off: it watches only while another window is
  // active.
  EXPECT_FALSE(program_.intake().ClipboardMonitorOn());

  OtherClient other;
  other.Activate();
  ASSERT_TRUE(RunUntil([&] { return !program_.window().is_active(); }));
  EXPECT_TRUE(program_.intake().ClipboardMonitorOn());

  SetBatch("http://known.com");
  other.Copy("new: www.one.com and HTTP://KNOWN.COM\nagain www.one.com\rftp://two.org");
  ASSERT_TRUE(RunUntil([&] { return Batch().find("ftp://two.org") != std::string::npos; }));
  // Leaves time for a second, unwanted insertion to arrive before the whole text is compared.
  RunFor(200);
  EXPECT_EQ(Batch(), "http://known.com\nhttp://www.one.com\nftp://two.org");
  EXPECT_NE(std::find(log.begin(), log.end(), "ClipBoard Changed"), log.end());

  // The same text again, and an address that differs only in case.
  const auto changes = std::count(log.begin(), log.end(), "ClipBoard Changed");
  other.Copy("new: www.one.com and HTTP://KNOWN.COM\nagain www.one.com\rftp://two.org");
  other.Copy("HTTP://WWW.ONE.COM");
  // Waits until both copies have been noticed. Otherwise the unchanged list below could merely
  // mean that they had not been looked at yet.
  ASSERT_TRUE(RunUntil(
      [&] { return std::count(log.begin(), log.end(), "ClipBoard Changed") >= changes + 2; }));
  RunFor(300);
  EXPECT_EQ(Batch(), "http://known.com\nhttp://www.one.com\nftp://two.org");

  // Back in the program the monitor is off: copies are not looked at.
  program_.window().present();
  ASSERT_TRUE(RunUntil([&] { return program_.window().is_active(); }));
  EXPECT_FALSE(program_.intake().ClipboardMonitorOn());
  other.Copy("http://while-active.com");
  // That nothing happens cannot be polled for, so the copy gets a fixed time in which it could
  // have shown up.
  RunFor(300);
  EXPECT_EQ(Batch().find("while-active"), std::string::npos);
}

TEST_F(IntakeTest, UncheckedCommandKeepsTheMonitorOffWhenDeactivated) {
  program_.commands().XPToggleClipboardMonitor.Execute();
  EXPECT_FALSE(program_.commands().XPToggleClipboardMonitor.checked());
  EXPECT_EQ(program_.commands().XPToggleClipboardMonitor.caption(),
            "Zwischenablage-Monitor einschalten");
  EXPECT_FALSE(program_.intake().ClipboardMonitorOn());
  // Stands for the program losing the activation, which would switch the monitor on if the command
  // were checked.
  program_.intake().ActivationChanged(false);
  EXPECT_FALSE(program_.intake().ClipboardMonitorOn());
  // Switched on by the command while active: on until the next activation.
  program_.commands().ToggleClipboardMonitor.Execute();
  EXPECT_EQ(program_.commands().XPToggleClipboardMonitor.caption(),
            "Zwischenablage-Monitor ausschalten");
  EXPECT_TRUE(program_.intake().ClipboardMonitorOn());
  // Gaining the activation switches the monitor off but leaves the command checked, and that is
  // the state the start-up timer acts on below.
  program_.intake().ActivationChanged(true);
  EXPECT_FALSE(program_.intake().ClipboardMonitorOn());
  // The start-up timer switches it as checked.
  program_.commands().OnStartupTimer();
  EXPECT_TRUE(program_.intake().ClipboardMonitorOn());
}

}  // namespace
}  // namespace vistrel

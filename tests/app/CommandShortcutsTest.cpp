// Shortcuts: every command's key works while the command is enabled, text
// fields keep their own editing keys, and menus show pictures and keys.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/BatchIntake.h"
#include "app/CommandSet.h"
#include "app/CommandShortcuts.h"
#include "app/MainWindow.h"
#include "app/Program.h"
#include "app/StringTable.h"
#include "support/KeyPress.h"
#include "support/MainLoop.h"
#include "support/TempDir.h"

namespace vistrel {
namespace {

using ::vistrel::testing::ConfigHome;
using ::vistrel::testing::PressKey;
using ::vistrel::testing::RunUntil;
using ::vistrel::testing::TempDir;
using ::vistrel::testing::WriteFile;

// XPFileNew and FileNew share Ctrl+N. The rows switch them on and off to show that the first
// enabled one runs alone, and that Activate returns false when none can run.
TEST(CommandShortcutsTest, AKeyRunsItsFirstEnabledCommandOrNone) {
  Localization texts;
  CommandSet commands{texts};
  Gtk::Window window;
  CommandShortcuts shortcuts(window, commands);
  std::vector<std::string> ran;
  for (Command* c : {&commands.XPFileNew, &commands.FileNew, &commands.XPEditCopy}) {
    // The pointer is captured by value because the loop variable is gone when the command runs;
    // the list is captured by reference so that all three handlers write to the same one.
    c->setOnExecute([&ran, c] { ran.push_back(c->name()); });
  }
  const auto ctrl = Gdk::CONTROL_MASK;
  struct Case {
    bool toolbarNew, menuNew;
    guint key;
    Gdk::ModifierType modifiers;
    bool taken;
    std::vector<std::string> ran;
  };
  const Case cases[] = {
      {true, true, GDK_KEY_n, ctrl, true, {"XPFileNew"}},
      {false, true, GDK_KEY_n, ctrl, true, {"FileNew"}},
      {false, false, GDK_KEY_n, ctrl, false, {}},
      {true, true, GDK_KEY_n, Gdk::ModifierType(0), false, {}},
      {true, true, GDK_KEY_n, ctrl | Gdk::SHIFT_MASK, false, {}},
      {true, true, GDK_KEY_c, ctrl, true, {"XPEditCopy"}},
      {true, true, GDK_KEY_q, ctrl, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << gdk_keyval_name(c.key) << " " << c.toolbarNew << c.menuNew);
    // The commands keep their state from row to row, so both are set each time. With XPFileNew off
    // and FileNew on, Ctrl+N must record just FileNew; with both off, nothing.
    commands.XPFileNew.setEnabled(c.toolbarNew);
    commands.FileNew.setEnabled(c.menuNew);
    ran.clear();
    EXPECT_EQ(shortcuts.Activate(c.key, c.modifiers), c.taken);
    EXPECT_EQ(ran, c.ran);
  }
}

// Answers the open and save dialogs with a file and counts them.
class CountingDialogs : public BatchFileDialogs {
 public:
  // Keeps references to the caller's counters, which must therefore outlive this object. The
  // fixture goes on reading them after it has handed the dialogs over.
  CountingDialogs(std::string file, int& opened, int& saved)
      : file_(std::move(file)), opened_(opened), saved_(saved) {}
  std::optional<std::string> ChooseOpen(Gtk::Window&) override {
    ++opened_;
    return file_;
  }
  std::optional<std::string> ChooseSave(Gtk::Window&, const std::string&,
                                        const std::string&) override {
    ++saved_;
    // No file is chosen, so a save ends after the dialog was counted and nothing is written.
    return std::nullopt;
  }
  Answer ConfirmOverwrite(Gtk::Window&, const std::string&) override { return Answer::no; }
  Answer AskSaveChanges(Gtk::Window&, const std::string&) override { return Answer::no; }

 private:
  std::string file_;
  int& opened_;
  int& saved_;
};

// Runs a whole Program with its real window and sends it key presses. Only the file dialogs are
// replaced, since a real one would wait for a user.
class MainWindowShortcutsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(file_, "http://a.example/\r\nhttp://b.example/\r\n");
    program_.intake().setDialogs(std::make_unique<CountingDialogs>(file_, opened_, saved_));
    program_.window().show();
    // Focus and key events need a window that is on the screen, and mapping happens in the main
    // loop, so the tests start only after that.
    ASSERT_TRUE(RunUntil([&] { return program_.window().get_mapped(); }));
  }

  std::string Batch() { return program_.window().batchList().get_buffer()->get_text(); }
  void Press(guint key) { PressKey(program_.window(), key, GDK_CONTROL_MASK); }

  // The order of the members matters: home_ is in place before program_ is constructed and goes
  // away after it, and file_ is built from dir_.
  ConfigHome home_;
  TempDir dir_;
  std::string file_ = dir_.file("liste.txt");
  Program program_;
  int opened_ = 0;
  int saved_ = 0;
};

TEST_F(MainWindowShortcutsTest, FileKeysWorkInTheBatchViewWithTheListFocused) {
  program_.commands().XPShowBatch.Execute();
  // The list is a text widget with keys of its own, so focusing it shows that it does not swallow
  // the file shortcuts.
  program_.window().batchList().grab_focus();
  Press(GDK_KEY_o);
  EXPECT_EQ(opened_, 1);
  // The file has CRLF line ends and a final one; the list shows plain LF and no empty last line.
  EXPECT_EQ(Batch(), "http://a.example/\nhttp://b.example/");
  EXPECT_EQ(program_.intake().fileName(), file_);
  Press(GDK_KEY_n);
  EXPECT_EQ(Batch(), "");
  EXPECT_EQ(program_.intake().fileName(), "Unbenannt");
  Press(GDK_KEY_s);
  // The count covers the whole test, so 1 also means that opening and starting a new list asked
  // for no save file.
  EXPECT_EQ(saved_, 1);
}

TEST_F(MainWindowShortcutsTest, TheAddressBarKeepsItsEditingKeysAndPassesTheOthersOn) {
  Gtk::Entry& address = program_.window().addressEntry();
  address.set_text("http://kopie.example/");
  address.grab_focus();
  // An end of -1 selects up to the end of the text. Ctrl+X then leaves the field empty only if the
  // entry itself handled the key.
  address.select_region(0, -1);
  Press(GDK_KEY_x);
  EXPECT_EQ(address.get_text(), "");
  // A key the field does not use runs its command.
  Press(GDK_KEY_o);
  EXPECT_EQ(opened_, 1);
}

TEST_F(MainWindowShortcutsTest, MenuItemsShowTheirPictureAndShortcut) {
  struct Case {
    // Positions count from 0, in the menu bar and then inside the submenu. An empty icon and key 0
    // stand for an entry that has neither.
    int menu, item;
    const char* icon;
    guint key;
  };
  const Case cases[] = {
      {0, 0, "document-new", GDK_KEY_n},  {0, 1, "document-open", GDK_KEY_o},
      {0, 2, "document-save", GDK_KEY_s}, {0, 3, "", 0},
      {1, 1, "edit-copy", GDK_KEY_c},     {2, 0, "preferences-system", 0},
  };
  const auto menus = program_.window().menuBar().get_children();
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.menu << "/" << c.item);
    // The casts are not checked and rely on how the menu is built: each item tested holds a box
    // with the picture first and the accelerator label second.
    auto* top = static_cast<Gtk::MenuItem*>(menus.at(c.menu));
    auto* item = static_cast<Gtk::MenuItem*>(top->get_submenu()->get_children().at(c.item));
    auto row = static_cast<Gtk::Box*>(item->get_child())->get_children();
    // Must stop the test on failure, because both children are used by index next. Items without a
    // picture still have two children, which keeps their texts aligned.
    ASSERT_EQ(row.size(), 2u);
    auto* image = static_cast<Gtk::Image*>(row[0]);
    EXPECT_EQ(image->property_icon_name().get_value(), c.icon);
    guint key = 0;
    GdkModifierType modifiers = GdkModifierType(0);
    gtk_accel_label_get_accel(GTK_ACCEL_LABEL(row[1]->gobj()), &key, &modifiers);
    EXPECT_EQ(key, c.key);
    // An entry without a key must not carry a modifier either.
    EXPECT_EQ(modifiers, c.key ? GDK_CONTROL_MASK : GdkModifierType(0));
  }
}

}  // namespace
}  // namespace vistrel

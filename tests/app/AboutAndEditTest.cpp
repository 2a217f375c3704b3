/*
 * Tests the About dialog and the cut, copy and paste commands on real GTK widgets, first the
 * dialog alone and then through a running Program. Mapping, focus and clipboard contents reach the
 * program through the main loop, so the tests poll for them with RunUntil or let time pass with
 * RunFor before they check. The edit test works on the display's shared clipboard, so what one
 * step cuts is what a later one pastes.
 */
#include <glibmm/main.h>
#include <gtest/gtest.h>
#include <gtkmm/clipboard.h>

#include <string>
#include <vector>

#include "app/AboutDialog.h"
#include "app/CommandSet.h"
#include "app/MainWindow.h"
#include "app/Program.h"
#include "app/StringTable.h"
#include "support/MainLoop.h"
#include "support/TempDir.h"

namespace vistrel {
namespace {

using ::vistrel::testing::ConfigHome;
using ::vistrel::testing::RunFor;
using ::vistrel::testing::RunUntil;

// A widget's painted pixels: the number of distinct colours it shows.
int DistinctColours(Gtk::Widget& widget) {
  // Draws at the allocated size, so the widget must have been laid out first. Each pixel is
  // searched for linearly in seen, which is why the count stops at 50; the callers ask for more
  // than 10 or 5, so the cap does not touch their result.
  const int w = widget.get_allocated_width();
  const int h = widget.get_allocated_height();
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, w, h);
  auto cr = Cairo::Context::create(surface);
  gtk_widget_draw(widget.gobj(), cr->cobj());
  // Cairo may hold drawing back until it is flushed, and the loop below reads the pixel memory
  // directly.
  surface->flush();
  std::vector<std::uint32_t> seen;
  const unsigned char* data = surface->get_data();
  for (int y = 0; y < h; ++y) {
    // The stride is in bytes and may be larger than 4 * w, so the row start is computed on the
    // byte pointer before the cast.
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * surface->get_stride());
    for (int x = 0; x < w; ++x) {
      if (std::find(seen.begin(), seen.end(), row[x]) == seen.end()) seen.push_back(row[x]);
      if (seen.size() > 50) return 50;
    }
  }
  return static_cast<int>(seen.size());
}

TEST(AboutDialogTest, ShowsItsPicturesAndOpensEachLinkInTheBrowser) {
  Localization texts;
  AboutDialog about{texts};
  std::vector<std::string> opened;
  about.setUriOpener([&](Gtk::Window&, const std::string& uri) { opened.push_back(uri); });
  about.show();
  // GTK reports a width of 1 for a widget it has not laid out, so the wait asks for more than
  // that; the sizes and pixels below mean nothing earlier.
  ASSERT_TRUE(
      RunUntil([&] { return about.get_mapped() && about.banner().get_allocated_width() > 1; }));
  EXPECT_EQ(about.get_title(), "About Vistrel");
  // Across the top of the dialog, however wide its texts make it.
  EXPECT_GE(about.banner().get_allocated_width(), 472);
  EXPECT_EQ(about.banner().get_allocated_width(), about.get_content_area()->get_allocated_width());
  EXPECT_EQ(about.banner().get_allocated_height(), 54);
  EXPECT_GE(about.productImage().get_allocated_height(), 105);
  EXPECT_EQ(about.productImage().get_allocated_width(), 100);
  // Both pictures are drawn, not left blank.
  EXPECT_GT(DistinctColours(about.banner()), 10);
  EXPECT_GT(DistinctColours(about.productImage()), 5);
  EXPECT_EQ(about.version().get_text(), "Version: 1.0");
  EXPECT_EQ(about.moreInfo().get_text(), "Mehr Informationen unter ...");
  for (auto& link : about.links()) link.clicked();
  // Fatal on a mismatch, because the loop below uses the same index for kAboutLinks.
  ASSERT_EQ(opened.size(), 4u);
  for (std::size_t i = 0; i < opened.size(); ++i) {
    EXPECT_EQ(opened[i], kAboutLinks[i]);
    EXPECT_NE(opened[i].find("quentara."), std::string::npos) << opened[i];
  }
  about.okButton().clicked();
  EXPECT_FALSE(about.get_visible());
}

TEST(AboutDialogTest, HelpAboutShowsTheBoxModallyUntilOk) {
  ConfigHome home;
  Program program;
  program.window().show();
  bool shown = false;
  // Scheduled before Execute, which is expected to return only when the box is closed. The
  // callback runs in the loop inside that call, and its click on OK is what ends it; shown stays
  // false if the callback never ran.
  Glib::signal_timeout().connect_once(
      [&] {
        shown = program.aboutDialog().get_visible() && program.aboutDialog().get_modal();
        program.aboutDialog().okButton().clicked();
      },
      200);
  program.commands().HelpAbout.Execute();
  EXPECT_TRUE(shown);
  EXPECT_FALSE(program.aboutDialog().get_visible());
}

std::string ClipboardText() {
  auto clipboard = Gtk::Clipboard::get(GDK_SELECTION_CLIPBOARD);
  std::string text;
  bool done = false;
  // The text is delivered by a callback from the main loop, so the loop has to run until done is
  // set.
  clipboard->request_text([&](const Glib::ustring& t) {
    text = t;
    done = true;
  });
  RunUntil([&] { return done; });
  return text;
}

void Select(Gtk::TextView& view, int from, int to) {
  auto buffer = view.get_buffer();
  buffer->select_range(buffer->get_iter_at_offset(from), buffer->get_iter_at_offset(to));
}

struct EditState {
  bool cut, copy, paste;
  bool operator==(const EditState&) const = default;
};
std::ostream& operator<<(std::ostream& out, const EditState& s) {
  return out << "cut " << s.cut << " copy " << s.copy << " paste " << s.paste;
}
// The expectations in here are checked at each call, also while RunUntil polls, so the two sets of
// commands may not differ even for a moment between events.
EditState Enabled(Program& program) {
  // The menu's commands follow the toolbar's.
  EXPECT_EQ(program.commands().EditCut.enabled(), program.commands().XPEditCut.enabled());
  EXPECT_EQ(program.commands().EditPaste.enabled(), program.commands().XPEditPaste.enabled());
  return {program.commands().XPEditCut.enabled(), program.commands().XPEditCopy.enabled(),
          program.commands().XPEditPaste.enabled()};
}

TEST(EditCommandsTest, CutCopyPasteActOnTheFocusedTextFieldWhenUsable) {
  ConfigHome home;
  Program program;
  program.window().show();
  program.commands().XPShowBatch.Execute();
  program.commands().XPToggleLogr.Execute();
  // The clipboard monitor would add every copied address to the list.
  if (program.commands().XPToggleClipboardMonitor.checked())
    program.commands().XPToggleClipboardMonitor.Execute();
  RunUntil([&] { return program.window().get_mapped(); });
  Gtk::TextView& batch = program.window().batchList();
  batch.get_buffer()->set_text("http://a.test/\nhttp://b.test/");

  // No text field has the focus: nothing to cut, copy or paste into.
  program.window().addressEntry().grab_focus();
  // With text on offer, a disabled paste below can only come from the missing focus, not from an
  // empty clipboard.
  Gtk::Clipboard::get(GDK_SELECTION_CLIPBOARD)->set_text("http://c.test/");
  RunFor(200);
  EXPECT_EQ(Enabled(program), (EditState{false, false, false}));

  // Paste follows the focus and what the clipboard offers, both told by
  // events that take their time.
  batch.grab_focus();
  EXPECT_TRUE(RunUntil([&] {
    return Enabled(program) == EditState{false, false, true};
  })) << Enabled(program);
  Select(batch, 0, 14);
  EXPECT_EQ(Enabled(program), (EditState{true, true, true}));
  program.commands().XPEditCut.Execute();
  EXPECT_EQ(batch.get_buffer()->get_text(), "\nhttp://b.test/");
  EXPECT_EQ(ClipboardText(), "http://a.test/");
  // The cut took the selection with it, which turns cut and copy off, while the clipboard now
  // holds text to paste.
  EXPECT_EQ(Enabled(program), (EditState{false, false, true}));
  batch.get_buffer()->place_cursor(batch.get_buffer()->end());
  program.commands().EditPaste.Execute();
  EXPECT_EQ(batch.get_buffer()->get_text(), "\nhttp://b.test/http://a.test/");

  // The log view can be copied from, never cut or pasted into.
  Gtk::TextView& log = program.window().logView();
  log.get_buffer()->set_text("line one\n");
  log.grab_focus();
  ASSERT_TRUE(RunUntil([&] { return log.has_focus(); }));
  Select(log, 0, 4);
  // The clipboard still holds text from the cut, so paste is off because of the view and not for
  // want of something to paste.
  EXPECT_EQ(Enabled(program), (EditState{false, true, false}));
  program.commands().XPEditCopy.Execute();
  EXPECT_EQ(ClipboardText(), "line");
  // Disabled: nothing happens. The page's own log lines may follow ours.
  const Glib::ustring before = log.get_buffer()->get_text();
  // Only the first nine characters are compared, the eight of "line one" and its line end.
  ASSERT_EQ(before.substr(0, 9), "line one\n");
  program.commands().XPEditCut.Execute();
  EXPECT_EQ(log.get_buffer()->get_text(), before);
}

}  // namespace
}  // namespace vistrel

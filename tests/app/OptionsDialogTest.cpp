/*
 * Works the options dialog through its widgets on a private config home and checks what it shows,
 * what it stores and which messages it reports. A form is built on a string table, PrepareShowing
 * fills its fields from the store, the test edits them, and Apply or Ok writes them back. What was
 * stored is read through a new Settings or from the ini text, independent of the dialog's own
 * state. Fields hold stored values only after PrepareShowing, so it comes before any check of
 * them. The last test runs the whole program instead and opens the dialog modally through its
 * commands.
 */
#include <glibmm/main.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/CommandSet.h"
#include "app/MainWindow.h"
#include "app/OptionsDialog.h"
#include "app/Program.h"
#include "app/StringTable.h"
#include "base/ErrorGuard.h"
#include "settings/Settings.h"
#include "support/MainLoop.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"

namespace vistrel {
namespace {

using ::vistrel::testing::ConfigHome;
using ::vistrel::testing::RunUntil;
using ::vistrel::testing::TempDir;
using ::vistrel::testing::WriteFile;

using ::vistrel::testing::RecordingReporter;

// Picks a list item as a user does, so that the list's change event runs.
void Pick(Gtk::ComboBoxText& list, const std::string& text) {
  // set_active takes a position, so the rows are counted until the text in column 0 matches.
  int index = 0;
  for (const auto& row : list.get_model()->children()) {
    Glib::ustring item;
    row.get_value(0, item);
    if (item == text) {
      list.set_active(index);
      return;
    }
    ++index;
  }
  // FAIL marks the test as failed but returns only from this function; the test itself goes on
  // with the old selection.
  FAIL() << "no item " << text;
}

// Empty when no item is selected.
std::string Text(Gtk::ComboBoxText& list) { return list.get_active_text(); }

// Each test builds its own form, often after writing the ini file, because the form must find the
// prepared store. home gives each test a store of its own, and reports collects the error messages
// that a user would see.
class OptionsDialogTest : public ::testing::Test {
 protected:
  // A stored setting as another reader sees it.
  Settings Stored() { return Settings(); }

  ConfigHome home;
  // Not const, because one test loads another language into it.
  Localization texts;
  ::vistrel::testing::ReportCapture reports;
};

TEST_F(OptionsDialogTest, FirstShowingOnAFreshStoreShowsTheDefaults) {
  OptionsDialog form{texts};
  form.PrepareShowing();
  EXPECT_EQ(form.browserWidth().get_text(), "800");
  EXPECT_EQ(form.browserHeight().get_text(), "600");
  EXPECT_EQ(form.thumbWidth().get_text(), "320");
  EXPECT_EQ(form.thumbHeight().get_text(), "240");
  EXPECT_EQ(Text(form.browserImageType()), "jpg");
  EXPECT_EQ(Text(form.thumbImageType()), "jpg");
  EXPECT_EQ(Text(form.autoName()), "md5");
  EXPECT_EQ(Text(form.filterName()), "Triangle");
  EXPECT_EQ(form.filterWidth().get_text(), "1");
  EXPECT_EQ(Text(form.language()), "Deutsch");
  // The default folder depends on the machine, so it is asked from the settings and not written
  // out here.
  EXPECT_EQ(form.saveDirectory().get_text(), form.settings()->DefaultSaveDirectory());
  EXPECT_FALSE(form.saveSourceImage().get_active());
  EXPECT_FALSE(form.showScrollBars().get_active());
  EXPECT_FALSE(form.browserFullHeight().get_active());
  EXPECT_TRUE(form.scrollPass().get_active());
  EXPECT_EQ(form.httpPort().get_text(), "8080");
  EXPECT_TRUE(form.filterNormalize().get_active());
  // Filling the fields sets off their change events too, and these must not count as edits: a
  // fresh showing leaves Apply off.
  EXPECT_FALSE(form.changed());
  EXPECT_FALSE(form.applyButton().get_sensitive());
  EXPECT_EQ(form.tabs().get_current_page(), 0);
  // The texts of the dialog come from the string table.
  EXPECT_EQ(form.get_title(), "Optionen");
  EXPECT_EQ(form.applyButton().get_label(), "Ü_bernehmen");
  EXPECT_EQ(form.filterWidthLabel().get_text(), "Pixel");
  // The lists hold their tables in order, each item once after two showings.
  form.PrepareShowing();
  // Read after the second showing: a list that was filled again without being emptied would hold
  // each filter twice.
  std::vector<std::string> filters;
  for (const auto& row : form.filterName().get_model()->children()) {
    Glib::ustring item;
    row.get_value(0, item);
    filters.push_back(item);
  }
  EXPECT_EQ(filters, (std::vector<std::string>{"Box", "Triangle", "Hermite", "Bell", "B-Spline",
                                               "Lanczos3", "Mitchell"}));
  // The first showing has created the store, and nothing was written.
  EXPECT_FALSE(g_file_test(home.iniPath().c_str(), G_FILE_TEST_EXISTS));
}

TEST_F(OptionsDialogTest, StoredTextsSelectListItemsWithoutRegardToCase) {
  // JPG and STRING differ from their list items only in case and must find them. tif and es are
  // not in their lists, so nothing is selected there.
  home.writeIni(
      "[Config]\nThumbImageType=sz:JPG\nBrowserImageType=sz:tif\nLanguage=sz:es\n"
      "AutoName=sz:STRING\n");
  OptionsDialog form{texts};
  form.PrepareShowing();
  EXPECT_EQ(Text(form.thumbImageType()), "jpg");
  EXPECT_EQ(Text(form.autoName()), "string");
  EXPECT_EQ(form.browserImageType().get_active_row_number(), -1);
  EXPECT_EQ(form.language().get_active_row_number(), -1);
  EXPECT_FALSE(form.applyButton().get_sensitive());
  // An edit of one unrelated field turns Apply on, and Apply then writes the other fields as well.
  // So JPG becomes the list's jpg and the unlisted image type becomes empty, while the unlisted
  // language es is kept.
  form.saveSourceImage().set_active(true);
  ASSERT_TRUE(form.applyButton().get_sensitive());
  form.applyButton().clicked();
  EXPECT_TRUE(reports.messages().empty());
  EXPECT_EQ(Stored().GetThumbImageType(), "jpg");
  EXPECT_EQ(Stored().GetAutoName(), "string");
  EXPECT_EQ(Stored().GetBrowserImageType(), "");
  EXPECT_EQ(Stored().GetLanguage(), "es");
  EXPECT_TRUE(Stored().GetSaveSourceImage());
  EXPECT_FALSE(form.applyButton().get_sensitive());
  // The scroll pass is switched off from the dialog, as a dword.
  form.scrollPass().set_active(false);
  ASSERT_TRUE(form.applyButton().get_sensitive());
  form.applyButton().clicked();
  EXPECT_FALSE(Stored().GetScrollPass());
  EXPECT_NE(home.ini().find("ScrollPass=dword:0"), std::string::npos);
}

// The weights' normalisation is a check box on the Snapshot tab.
TEST_F(OptionsDialogTest, FilterNormalizeIsShownOnTheSnapshotTabAndStored) {
  // Starts from the value that is not the default, so that the unticked box shows that the setting
  // was read.
  home.writeIni("[Config]\nFilterNormalize=dword:0\n");
  OptionsDialog form{texts};
  form.PrepareShowing();
  EXPECT_FALSE(form.filterNormalize().get_active());
  // A tab's label belongs to the notebook's direct child, so the walk goes up from the check box
  // until the parent is the notebook. It ends with null if the box lies outside the notebook.
  Gtk::Widget* page = &form.filterNormalize();
  while (page && page->get_parent() != &form.tabs()) page = page->get_parent();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(form.tabs().get_tab_label_text(*page), "Snapshot");
  form.filterNormalize().set_active(true);
  ASSERT_TRUE(form.applyButton().get_sensitive());
  form.applyButton().clicked();
  EXPECT_TRUE(reports.messages().empty());
  EXPECT_TRUE(Stored().GetFilterNormalize());
  EXPECT_NE(home.ini().find("FilterNormalize=dword:1"), std::string::npos) << home.ini();
}

TEST_F(OptionsDialogTest, ClearedOrNonPositiveSpinEditsAreNotStored) {
  OptionsDialog form{texts};
  form.PrepareShowing();
  // set_text without update leaves the text as typed, so Apply itself has to deal with the empty,
  // zero and negative entries. Those three settings keep their defaults, and the valid fields
  // beside them are stored all the same.
  form.browserWidth().set_text("");
  form.browserHeight().set_text("0");
  form.thumbWidth().set_text("-20");
  form.thumbHeight().set_text("120");
  form.httpPort().set_text("8181");
  form.applyButton().clicked();
  EXPECT_EQ(Stored().GetBrowserWidth(), 800);
  EXPECT_EQ(Stored().GetBrowserHeight(), 600);
  EXPECT_EQ(Stored().GetThumbWidth(), 320);
  EXPECT_EQ(Stored().GetThumbHeight(), 120);
  EXPECT_EQ(Stored().GetHttpPort(), 8181);
  // The next clean showing shows what is stored.
  form.PrepareShowing();
  EXPECT_EQ(form.browserWidth().get_text(), "800");
  EXPECT_EQ(form.thumbWidth().get_text(), "320");
  EXPECT_EQ(form.httpPort().get_text(), "8181");
}

TEST_F(OptionsDialogTest, TheLoadTimeoutOnTheAdvancedTabTakesZeroForNoLimit) {
  OptionsDialog form{texts};
  form.PrepareShowing();
  // Pages count from 0, so this is the third tab.
  EXPECT_TRUE(form.loadTimeout().is_ancestor(*form.tabs().get_nth_page(2)));
  EXPECT_EQ(form.loadTimeout().get_text(), "30");
  // Zero is a real value here and must be stored, unlike the zero browser height that Apply passes
  // over.
  form.loadTimeout().set_text("0");
  EXPECT_TRUE(form.applyButton().get_sensitive());
  form.applyButton().clicked();
  EXPECT_EQ(Stored().GetLoadTimeout(), 0);
  form.PrepareShowing();
  EXPECT_EQ(form.loadTimeout().get_text(), "0");
}

TEST_F(OptionsDialogTest, PacingFieldsShowTheDefaultsAndStoreWhatTheirRangesAllow) {
  OptionsDialog form{texts};
  form.PrepareShowing();
  EXPECT_EQ(form.queueInterval().get_text(), "1000");
  EXPECT_EQ(form.readyInterval().get_text(), "500");
  EXPECT_EQ(form.requestPause().get_text(), "500");
  EXPECT_TRUE(form.pacingGroup().is_ancestor(*form.tabs().get_nth_page(2)));
  form.queueInterval().set_text("0");  // an interval must be at least 1 ms
  form.readyInterval().set_text("10");
  form.requestPause().set_text("0");
  EXPECT_TRUE(form.changed());
  form.applyButton().clicked();
  // The same typed 0 ends in two ways: the interval refuses it and keeps 1000, the pause takes it.
  // The refused field does not stop the others from being stored.
  EXPECT_EQ(Stored().GetQueueInterval(), 1000);
  EXPECT_EQ(Stored().GetReadyInterval(), 10);
  EXPECT_EQ(Stored().GetRequestPause(), 0);
  form.PrepareShowing();
  EXPECT_EQ(form.queueInterval().get_text(), "1000");
  EXPECT_EQ(form.requestPause().get_text(), "0");
}

// Leaving a field with a number outside its setting's range puts the nearest
// one the setting takes in its place, so what is shown is what is stored.
TEST_F(OptionsDialogTest, SpinEditsKeepToTheRangesOfTheirSettings) {
  OptionsDialog form{texts};
  form.PrepareShowing();
  struct Case {
    Gtk::SpinButton* spin;
    const char* typed;
    const char* shown;
  };
  // The cases run in order on one form, and two of the port's and two of the pause's follow each
  // other, so the last one is what Apply finds. The port first goes from 0 up to 1, then from
  // 70000 down to 65535, and 65535 is stored.
  const Case cases[] = {
      {&form.browserWidth(), "0", "1"},  {&form.browserHeight(), "-3", "1"},
      {&form.thumbWidth(), "-2", "0"},   {&form.thumbHeight(), "5000", "5000"},
      {&form.httpPort(), "0", "1"},      {&form.httpPort(), "70000", "65535"},
      {&form.loadTimeout(), "0", "0"},   {&form.loadTimeout(), "-1", "0"},
      {&form.queueInterval(), "0", "1"}, {&form.readyInterval(), "-8", "1"},
      {&form.requestPause(), "0", "0"},  {&form.requestPause(), "-1", "0"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    c.spin->set_text(c.typed);
    c.spin->update();  // as leaving the field does
    EXPECT_EQ(c.spin->get_text(), c.shown) << "case " << i << ": " << c.typed;
  }
  // After update the fields hold allowed numbers, so unlike raw text out of range they are all
  // stored: the browser width becomes 1 and does not fall back to 800.
  form.applyButton().clicked();
  EXPECT_TRUE(reports.messages().empty());
  EXPECT_EQ(Stored().GetBrowserWidth(), 1);
  EXPECT_EQ(Stored().GetHttpPort(), 65535);
  EXPECT_EQ(Stored().GetRequestPause(), 0);
  // 0 follows the page's proportions, so a thumbnail side keeps it.
  EXPECT_EQ(Stored().GetThumbWidth(), 0);
  EXPECT_EQ(Stored().GetThumbHeight(), 5000);
}

TEST_F(OptionsDialogTest, CancelKeepsTheEditsForTheNextShowing) {
  OptionsDialog form{texts};
  form.PrepareShowing();
  // Cancel hides the dialog without storing or undoing anything. The form stays changed, so the
  // next PrepareShowing does not read the store over the edits and also leaves the chosen tab
  // open.
  form.thumbWidth().set_text("640");
  form.tabs().set_current_page(2);
  form.cancelButton().clicked();
  EXPECT_FALSE(form.get_visible());
  EXPECT_EQ(Stored().GetThumbWidth(), 320);
  form.PrepareShowing();
  EXPECT_EQ(form.thumbWidth().get_text(), "640");
  EXPECT_TRUE(form.applyButton().get_sensitive());
  EXPECT_EQ(form.tabs().get_current_page(), 2);
}

TEST_F(OptionsDialogTest, PickingAFilterLoadsItsDefaultWidthAndPickingALanguageKeepsTheWidth) {
  OptionsDialog form{texts};
  form.PrepareShowing();
  // The pick replaces the default width 1 with the filter's own 3 and counts as an edit.
  Pick(form.filterName(), "Lanczos3");
  EXPECT_EQ(form.filterWidth().get_text(), "3");
  EXPECT_TRUE(form.changed());
  // A width typed after the pick must last: choosing a language later is an edit as well, but must
  // not bring back the 3.
  form.filterWidth().set_text("2");
  form.applyButton().clicked();
  Pick(form.language(), "English");
  EXPECT_EQ(form.filterWidth().get_text(), "2");
  EXPECT_TRUE(form.changed());
  // A showing of a clean dialog selects items without these side effects.
  form.applyButton().clicked();
  // 7 differs from Lanczos3's own width of 3. When the showing selects the stored filter in the
  // list, the change event must not load the 3 over the stored 7.
  form.filterWidth().set_text("7");
  form.applyButton().clicked();
  form.PrepareShowing();
  EXPECT_EQ(form.filterWidth().get_text(), "7");
  EXPECT_EQ(Stored().GetLanguage(), "en");
  EXPECT_EQ(Stored().GetFilterName(), "Lanczos3");
}

TEST_F(OptionsDialogTest, DamagedValuesShowTheirDefaultsAndApplyStoresCleanValues) {
  // Each value is damaged in its own way: bytes where a dword belongs, a text without a type, and
  // a number where a text belongs. Each falls back to its default without a message.
  home.writeIni("[Config]\nThumbWidth=hex:01,02\nFilterWidth=wide\nAutoName=dword:1\n");
  OptionsDialog form{texts};
  form.PrepareShowing();
  EXPECT_EQ(form.thumbWidth().get_text(), "320");
  EXPECT_EQ(form.filterWidth().get_text(), "1");
  EXPECT_EQ(Text(form.autoName()), "md5");
  // The edit of a sound field is what turns Apply on; the damaged entries are then rewritten along
  // with it.
  form.thumbHeight().set_text("200");
  form.applyButton().clicked();
  EXPECT_TRUE(reports.messages().empty());
  const std::string ini = home.ini();
  // A dword is written in decimal, the filter width as a row of bytes and a text with sz, so each
  // entry has its proper type again.
  EXPECT_NE(ini.find("ThumbWidth=dword:320"), std::string::npos) << ini;
  EXPECT_NE(ini.find("FilterWidth=hex:00,00,00,00,00,00,f0,3f"), std::string::npos) << ini;
  EXPECT_NE(ini.find("AutoName=sz:md5"), std::string::npos) << ini;
}

TEST_F(OptionsDialogTest, ClearedFolderIsStoredAsEmpty) {
  OptionsDialog form{texts};
  form.PrepareShowing();
  // An empty folder is a value of its own: the next showing leaves the field empty and does not
  // offer the default folder of a fresh store.
  form.saveDirectory().set_text("");
  form.okButton().clicked();
  EXPECT_FALSE(form.get_visible());
  EXPECT_EQ(Stored().GetSaveDirectory(), "");
  form.PrepareShowing();
  EXPECT_EQ(form.saveDirectory().get_text(), "");
}

TEST_F(OptionsDialogTest, OkWithoutEditsStoresNothing) {
  // The upper case is the witness: had Ok stored the fields, the entry would have become jpg, as
  // it does after an Apply.
  home.writeIni("[Config]\nThumbImageType=sz:JPG\n");
  OptionsDialog form{texts};
  form.PrepareShowing();
  form.okButton().clicked();
  EXPECT_EQ(home.ini(), "[Config]\nThumbImageType=sz:JPG\n");
}

TEST_F(OptionsDialogTest, WidthThatIsNoNumberStopsApplyWithTheMessage) {
  OptionsDialog form{texts};
  form.PrepareShowing();
  // Shown for real, since a form that was not shown would be invisible anyway and the visibility
  // checks below would say nothing.
  form.show();
  form.thumbWidth().set_text("500");
  form.filterWidth().set_text("zwei");
  Pick(form.autoName(), "numbers");
  form.applyButton().clicked();
  ASSERT_EQ(reports.messages(), std::vector<std::string>{"'zwei' ist keine gültige Dezimalzahl"});
  EXPECT_EQ(Stored().GetThumbWidth(), 500);  // stored before the width
  EXPECT_EQ(Stored().GetAutoName(), "md5");  // not stored after it
  // Apply broke off in the middle, so the form still counts as changed and the fields not yet
  // stored are not lost.
  EXPECT_TRUE(form.changed());
  EXPECT_TRUE(form.get_visible());
  // From Ok the message comes, and the dialog closes all the same.
  form.okButton().clicked();
  // The messages add up: one from Apply and a second one from Ok, which tries to store again.
  EXPECT_EQ(reports.messages().size(), 2u);
  EXPECT_FALSE(form.get_visible());
  EXPECT_TRUE(form.changed());
}

TEST_F(OptionsDialogTest, WidthStepsAddOneTenthAndReportTextThatIsNoNumber) {
  OptionsDialog form{texts};
  form.PrepareShowing();
  form.filterWidthUp().clicked();
  EXPECT_EQ(form.filterWidth().get_text(), "1.1");
  EXPECT_TRUE(form.applyButton().get_sensitive());
  // Twelve steps down from 1.1 give -0.1, so the buttons do not stop at zero. Sums of 0.1 are not
  // exact in binary, so the text must be rounded to be free of stray digits.
  for (int i = 0; i < 12; ++i) form.filterWidthDown().clicked();
  EXPECT_EQ(form.filterWidth().get_text(), "-0.1");
  // A text that is no number cannot be stepped: it stays as it is, and the message quotes it.
  form.filterWidth().set_text("x1");
  form.filterWidthUp().clicked();
  EXPECT_EQ(form.filterWidth().get_text(), "x1");
  EXPECT_EQ(reports.messages(), std::vector<std::string>{"'x1' ist keine gültige Dezimalzahl"});
}

TEST_F(OptionsDialogTest, FolderBrowserStartsAtTheFolderTextAndReplacesIt) {
  OptionsDialog form{texts};
  std::vector<std::string> starts;
  std::string title;
  // A set answer stands for a chosen folder and an empty optional for a cancelled chooser, so no
  // real file dialog opens.
  std::optional<std::string> answer = "/tmp/picked/";
  form.setFolderChooser([&](Gtk::Window&, const std::string& t, const std::string& start) {
    title = t;
    starts.push_back(start);
    return answer;
  });
  form.PrepareShowing();
  form.saveDirectory().set_text("/srv/thumbs/");
  // Applying first makes the form clean, so that changed() below can only come from the chosen
  // folder.
  form.applyButton().clicked();
  form.browseFolderButton().clicked();
  EXPECT_EQ(title, "Snapshots speichern unter ...");
  EXPECT_EQ(form.saveDirectory().get_text(), "/tmp/picked/");
  EXPECT_TRUE(form.changed());
  // A cancelled choice must leave the field alone. The chooser still starts at /tmp/picked/, the
  // text in the field, although that folder has not been stored.
  answer.reset();
  form.browseFolderButton().clicked();
  EXPECT_EQ(form.saveDirectory().get_text(), "/tmp/picked/");
  EXPECT_EQ(starts, (std::vector<std::string>{"/srv/thumbs/", "/tmp/picked/"}));
}

TEST_F(OptionsDialogTest, TextsAreAssignedAgainAtEveryShowing) {
  TempDir dir;
  OptionsDialog form{texts};
  form.PrepareShowing();
  EXPECT_EQ(form.languageGroup().get_label(), "Sprache");
  // The loader is given the path without its ending and finds v.ENU for language 9. The file holds
  // only two texts, the group's label and the title.
  WriteFile(dir.file("v.ENU"), "[Strings]\n64885=Language\n64917=Options\n");
  ASSERT_TRUE(texts.LoadLanguageModule(9, dir.file("v")));
  form.PrepareShowing();
  EXPECT_EQ(form.languageGroup().get_label(), "Language");
  EXPECT_EQ(form.get_title(), "Options");
  EXPECT_EQ(form.filterGroup().get_label(), "");  // the module lacks it
}

TEST_F(OptionsDialogTest, OptionsCommandShowsTheDialogModallyOverTheMainWindow) {
  Program program;
  program.window().show();
  // Set inside the timer's function, because the dialog is gone again by the time Execute returns.
  // It staying false would also show that the function did not run.
  bool seen = false;
  // The timer has to be set before Execute, which does not return until the dialog closes. It
  // fires inside the dialog's own loop.
  Glib::signal_timeout().connect_once(
      [&] {
        seen = program.optionsDialog().get_visible() && program.optionsDialog().get_modal() &&
               program.optionsDialog().get_transient_for() == &program.window();
        program.optionsDialog().thumbHeight().set_text("100");
        // Ends the modal loop; without it Execute would wait for ever and the test would hang.
        program.optionsDialog().okButton().clicked();
      },
      200);
  program.commands().XPShowOptions.Execute();
  EXPECT_TRUE(seen);
  EXPECT_FALSE(program.optionsDialog().get_visible());
  EXPECT_EQ(program.settings().GetThumbHeight(), 100);
  // The menu's command runs the same way; Escape closes like Cancel.
  Glib::signal_timeout().connect_once(
      [&] {
        program.optionsDialog().thumbHeight().set_text("90");
        // Closing stores nothing, so the setting stays at 100 while the typed 90 remains in the
        // form as an unsaved edit.
        program.optionsDialog().close();
      },
      200);
  program.commands().ShowOptions.Execute();
  EXPECT_FALSE(program.optionsDialog().get_visible());
  EXPECT_EQ(program.settings().GetThumbHeight(), 100);
  EXPECT_TRUE(program.optionsDialog().changed());
}

}  // namespace
}  // namespace vistrel

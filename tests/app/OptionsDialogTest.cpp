#include <glibmm/main.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/Program.h"
#include "app/StringTable.h"
#include "app/TForm1.h"
#include "app/TModule.h"
#include "app/TVistrelWnd.h"
#include "base/ErrorGuard.h"
#include "settings/TOptions.h"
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
  FAIL() << "no item " << text;
}

std::string Text(Gtk::ComboBoxText& list) { return list.get_active_text(); }

class OptionsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = SetErrorReporter(reporter_); }
  void TearDown() override {
    SetErrorReporter(previous_);
    RestoreBuiltInResources();
  }
  // A stored setting as another reader sees it.
  TOptions Stored() { return TOptions(); }

  ConfigHome home;
  std::shared_ptr<RecordingReporter> reporter_ = std::make_shared<RecordingReporter>();
  std::shared_ptr<ErrorReporter> previous_;
};

TEST_F(OptionsDialogTest, FirstShowingOnAFreshStoreShowsTheDefaults) {
  TForm1 form;
  form.FormShow();
  EXPECT_EQ(form.BrowserWidth.get_text(), "800");
  EXPECT_EQ(form.BrowserHeight.get_text(), "600");
  EXPECT_EQ(form.ThumbWidth.get_text(), "320");
  EXPECT_EQ(form.ThumbHeight.get_text(), "240");
  EXPECT_EQ(Text(form.BrowserImageType), "jpg");
  EXPECT_EQ(Text(form.ThumbImageType), "jpg");
  EXPECT_EQ(Text(form.AutoName), "md5");
  EXPECT_EQ(Text(form.FilterName), "Triangle");
  EXPECT_EQ(form.FilterWidth.get_text(), "1");
  EXPECT_EQ(Text(form.Language), "Deutsch");
  EXPECT_EQ(form.SaveDirectory.get_text(), form.FOptions->DefaultSaveDirectory());
  EXPECT_FALSE(form.SaveSourceImage.get_active());
  EXPECT_FALSE(form.ShowScrollBars.get_active());
  EXPECT_FALSE(form.BrowserFullHeight.get_active());
  EXPECT_EQ(form.HttpPort.get_text(), "80");
  EXPECT_FALSE(form.GetChanged());
  EXPECT_FALSE(form.btnApply.get_sensitive());
  EXPECT_EQ(form.PageControl1.get_current_page(), 0);
  // The texts of the dialog come from the string table.
  EXPECT_EQ(form.get_title(), "Optionen");
  EXPECT_EQ(form.btnApply.get_label(), "Ü_bernehmen");
  EXPECT_EQ(form.AdvancedFilterWidthLabel.get_text(), "Pixel");
  // The lists hold their tables in order, each item once after two showings.
  form.FormShow();
  std::vector<std::string> filters;
  for (const auto& row : form.FilterName.get_model()->children()) {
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
  home.writeIni(
      "[Config]\nThumbImageType=sz:JPG\nBrowserImageType=sz:tif\nLanguage=sz:es\n"
      "AutoName=sz:STRING\n");
  TForm1 form;
  form.FormShow();
  EXPECT_EQ(Text(form.ThumbImageType), "jpg");
  EXPECT_EQ(Text(form.AutoName), "string");
  EXPECT_EQ(form.BrowserImageType.get_active_row_number(), -1);
  EXPECT_EQ(form.Language.get_active_row_number(), -1);
  EXPECT_FALSE(form.btnApply.get_sensitive());
  form.SaveSourceImage.set_active(true);
  ASSERT_TRUE(form.btnApply.get_sensitive());
  form.btnApply.clicked();
  EXPECT_TRUE(reporter_->messages.empty());
  EXPECT_EQ(Stored().GetThumbImageType(), "jpg");
  EXPECT_EQ(Stored().GetAutoName(), "string");
  EXPECT_EQ(Stored().GetBrowserImageType(), "");
  EXPECT_EQ(Stored().GetLanguage(), "es");
  EXPECT_TRUE(Stored().GetSaveSourceImage());
  EXPECT_FALSE(form.btnApply.get_sensitive());
}

TEST_F(OptionsDialogTest, ClearedOrNonPositiveSpinEditsAreNotStored) {
  TForm1 form;
  form.FormShow();
  form.BrowserWidth.set_text("");
  form.BrowserHeight.set_text("0");
  form.ThumbWidth.set_text("-20");
  form.ThumbHeight.set_text("120");
  form.HttpPort.set_text("8080");
  form.btnApply.clicked();
  EXPECT_EQ(Stored().GetBrowserWidth(), 800);
  EXPECT_EQ(Stored().GetBrowserHeight(), 600);
  EXPECT_EQ(Stored().GetThumbWidth(), 320);
  EXPECT_EQ(Stored().GetThumbHeight(), 120);
  EXPECT_EQ(Stored().GetHttpPort(), 8080);
  // The next clean showing shows what is stored.
  form.FormShow();
  EXPECT_EQ(form.BrowserWidth.get_text(), "800");
  EXPECT_EQ(form.ThumbWidth.get_text(), "320");
  EXPECT_EQ(form.HttpPort.get_text(), "8080");
}

TEST_F(OptionsDialogTest, CancelKeepsTheEditsForTheNextShowing) {
  TForm1 form;
  form.FormShow();
  form.ThumbWidth.set_text("640");
  form.PageControl1.set_current_page(2);
  form.btnCancel.clicked();
  EXPECT_FALSE(form.get_visible());
  EXPECT_EQ(Stored().GetThumbWidth(), 320);
  form.FormShow();
  EXPECT_EQ(form.ThumbWidth.get_text(), "640");
  EXPECT_TRUE(form.btnApply.get_sensitive());
  EXPECT_EQ(form.PageControl1.get_current_page(), 2);
}

TEST_F(OptionsDialogTest, PickingAFilterOrALanguageLoadsTheFiltersDefaultWidth) {
  TForm1 form;
  form.FormShow();
  Pick(form.FilterName, "Lanczos3");
  EXPECT_EQ(form.FilterWidth.get_text(), "3");
  EXPECT_TRUE(form.GetChanged());
  form.FilterWidth.set_text("2");
  Pick(form.Language, "English");
  EXPECT_EQ(form.FilterWidth.get_text(), "3");
  // A showing of a clean dialog selects items without these side effects.
  form.btnApply.clicked();
  form.FilterWidth.set_text("7");
  form.btnApply.clicked();
  form.FormShow();
  EXPECT_EQ(form.FilterWidth.get_text(), "7");
  EXPECT_EQ(Stored().GetLanguage(), "en");
  EXPECT_EQ(Stored().GetFilterName(), "Lanczos3");
}

TEST_F(OptionsDialogTest, ClearedFolderIsStoredAsEmpty) {
  TForm1 form;
  form.FormShow();
  form.SaveDirectory.set_text("");
  form.btnOk.clicked();
  EXPECT_FALSE(form.get_visible());
  EXPECT_EQ(Stored().GetSaveDirectory(), "");
  form.FormShow();
  EXPECT_EQ(form.SaveDirectory.get_text(), "");
}

TEST_F(OptionsDialogTest, OkWithoutEditsStoresNothing) {
  home.writeIni("[Config]\nThumbImageType=sz:JPG\n");
  TForm1 form;
  form.FormShow();
  form.btnOk.clicked();
  EXPECT_EQ(home.ini(), "[Config]\nThumbImageType=sz:JPG\n");
}

TEST_F(OptionsDialogTest, WidthThatIsNoNumberStopsApplyWithTheMessage) {
  TForm1 form;
  form.FormShow();
  form.show();
  form.ThumbWidth.set_text("500");
  form.FilterWidth.set_text("zwei");
  Pick(form.AutoName, "numbers");
  form.btnApply.clicked();
  ASSERT_EQ(reporter_->messages,
            std::vector<std::string>{"'zwei' is not a valid floating point value"});
  EXPECT_EQ(Stored().GetThumbWidth(), 500);  // stored before the width
  EXPECT_EQ(Stored().GetAutoName(), "md5");  // not stored after it
  EXPECT_TRUE(form.GetChanged());
  EXPECT_TRUE(form.get_visible());
  // From Ok the message comes, and the dialog closes all the same.
  form.btnOk.clicked();
  EXPECT_EQ(reporter_->messages.size(), 2u);
  EXPECT_FALSE(form.get_visible());
  EXPECT_TRUE(form.GetChanged());
}

TEST_F(OptionsDialogTest, WidthStepsAddOneTenthAndReportTextThatIsNoNumber) {
  TForm1 form;
  form.FormShow();
  form.SpinButton1Up.clicked();
  EXPECT_EQ(form.FilterWidth.get_text(), "1.1");
  EXPECT_TRUE(form.btnApply.get_sensitive());
  for (int i = 0; i < 12; ++i) form.SpinButton1Down.clicked();
  EXPECT_EQ(form.FilterWidth.get_text(), "-0.1");
  form.FilterWidth.set_text("x1");
  form.SpinButton1Up.clicked();
  EXPECT_EQ(form.FilterWidth.get_text(), "x1");
  EXPECT_EQ(reporter_->messages,
            std::vector<std::string>{"'x1' is not a valid floating point value"});
}

TEST_F(OptionsDialogTest, FolderBrowserStartsAtTheFolderTextAndReplacesIt) {
  TForm1 form;
  std::vector<std::string> starts;
  std::string title;
  std::optional<std::string> answer = "/tmp/picked/";
  form.setFolderChooser([&](Gtk::Window&, const std::string& t, const std::string& start) {
    title = t;
    starts.push_back(start);
    return answer;
  });
  form.FormShow();
  form.SaveDirectory.set_text("/srv/thumbs/");
  form.btnApply.clicked();
  form.btnSaveDirectory.clicked();
  EXPECT_EQ(title, "Snapshots speichern unter ...");
  EXPECT_EQ(form.SaveDirectory.get_text(), "/tmp/picked/");
  EXPECT_TRUE(form.GetChanged());
  answer.reset();
  form.btnSaveDirectory.clicked();
  EXPECT_EQ(form.SaveDirectory.get_text(), "/tmp/picked/");
  EXPECT_EQ(starts, (std::vector<std::string>{"/srv/thumbs/", "/tmp/picked/"}));
}

TEST_F(OptionsDialogTest, TextsAreAssignedAgainAtEveryShowing) {
  TempDir dir;
  TForm1 form;
  form.FormShow();
  EXPECT_EQ(form.GroupBoxLanguage.get_label(), "Sprache");
  WriteFile(dir.file("v.ENU"), "[Strings]\n64885=Language\n64917=Options\n");
  ASSERT_TRUE(LoadLanguageModule(9, dir.file("v")));
  form.FormShow();
  EXPECT_EQ(form.GroupBoxLanguage.get_label(), "Language");
  EXPECT_EQ(form.get_title(), "Options");
  EXPECT_EQ(form.GroupBoxFilter.get_label(), "");  // the module lacks it
}

TEST_F(OptionsDialogTest, OptionsCommandShowsTheDialogModallyOverTheMainWindow) {
  Program program;
  VistrelWnd->show();
  bool seen = false;
  Glib::signal_timeout().connect_once(
      [&] {
        seen =
            Form1->get_visible() && Form1->get_modal() && Form1->get_transient_for() == VistrelWnd;
        Form1->ThumbHeight.set_text("100");
        Form1->btnOk.clicked();
      },
      200);
  Module->XPShowOptions.Execute();
  EXPECT_TRUE(seen);
  EXPECT_FALSE(Form1->get_visible());
  EXPECT_EQ(VistrelWnd->FOptions->GetThumbHeight(), 100);
  // The menu's command runs the same way; Escape closes like Cancel.
  Glib::signal_timeout().connect_once(
      [&] {
        Form1->ThumbHeight.set_text("90");
        Form1->close();
      },
      200);
  Module->ShowOptions.Execute();
  EXPECT_FALSE(Form1->get_visible());
  EXPECT_EQ(VistrelWnd->FOptions->GetThumbHeight(), 100);
  EXPECT_TRUE(Form1->GetChanged());
}

}  // namespace
}  // namespace vistrel

#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/buttonbox.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>
#include <gtkmm/frame.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/notebook.h>
#include <gtkmm/spinbutton.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "settings/OptionsValues.h"
#include "settings/TOptions.h"

namespace vistrel {

// The Options dialog. It lives from start to end and is hidden between
// showings, so edits that were not applied survive a Cancel. It works on its
// own settings store; applied values reach the rest of the program at its
// next read of each setting.
class TForm1 : public Gtk::Dialog {
 public:
  TForm1();
  ~TForm1() override;
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  // Shows the dialog modally over parent until it is closed.
  void ShowModal(Gtk::Window* parent);

  // Every showing: texts, own store, and (when clean) the controls.
  void FormShow();
  void LocalizeOptionsDialog();
  void btnApplyClick();
  void btnOkClick();
  void btnCancelClick();
  void btnSaveDirectoryClick();
  void SpinButton1UpClick();
  void SpinButton1DownClick();
  void FilterNameChange();

  bool GetChanged() const { return changed_; }
  // Also sets btnApply's enabled state when the flag stays the same.
  void SetChanged(bool changed);

  // The folder browser: title, the folder to start at; the picked folder's
  // full path or nothing. Tests replace it.
  using FolderChooser = std::function<std::optional<std::string>(
      Gtk::Window& parent, const std::string& title, const std::string& start)>;
  void setFolderChooser(FolderChooser chooser) { chooseFolder_ = std::move(chooser); }

  // What the controls hold, in the form the store's rules take.
  OptionsValues ControlValues() const;

  std::unique_ptr<TOptions> FOptions;

  // The tab labels outlive the pages: removing a page still speaks to its label.
  Gtk::Label BrowserTabLabel, ThumbnailsTabLabel, AdvancedTabLabel;
  Gtk::Notebook PageControl1;
  Gtk::Box BrowserTab{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Box ThumbnailsTab{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Box AdvancedTab{Gtk::ORIENTATION_VERTICAL, 8};

  Gtk::Frame GroupBoxBrowser, GroupBoxBrowserOptions;
  Gtk::Label BrowserFormatDescription, BrowserWidthLabel, BrowserHeightLabel, BrowserFormatLabel;
  Gtk::SpinButton BrowserWidth, BrowserHeight;
  Gtk::ComboBoxText BrowserImageType;
  Gtk::CheckButton SaveSourceImage;
  Gtk::Label BrowserShowScrollbarsDescription, BrowserShowFullHeightDescription;
  Gtk::CheckButton ShowScrollBars, BrowserFullHeight;

  Gtk::Frame GroupBoxThumbnails, GroupBoxSaving;
  Gtk::Label ThumbnailsFormatDescription, ThumbnailsWidthLabel, ThumbnailsHeightLabel,
      ThumbnailsFormatLabel, ThumbnailsAutonameLabel;
  Gtk::SpinButton ThumbWidth, ThumbHeight;
  Gtk::ComboBoxText ThumbImageType, AutoName;
  Gtk::Label ThumbnailsSavingDirectoryDescription, ThumbnailsSavingDirectoryLabel;
  Gtk::Entry SaveDirectory;
  Gtk::Button btnSaveDirectory{"..."};

  Gtk::Frame GroupBoxFilter, GroupBoxLanguage, GroupBoxService;
  Gtk::Label AdvancedFilterDescription, AdvancedFilterNameLabel, AdvancedFilterWidthLabel;
  Gtk::ComboBoxText FilterName;
  Gtk::Entry FilterWidth;
  Gtk::Box SpinButton1{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Button SpinButton1Up, SpinButton1Down;
  Gtk::Label AdvancedLanguageLabel, AdvancedLanguageHintLabel;
  Gtk::ComboBoxText Language;
  Gtk::Label ServiceDescription, HttpPortLabel;
  Gtk::SpinButton HttpPort;

  Gtk::ButtonBox Buttons{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Button btnOk, btnApply, btnCancel;

 private:
  void Build();
  void Close(int response);
  void StepFilterWidth(double delta);
  void OnEdited();
  void OnListChanged(void (TForm1::*handler)());

  bool changed_ = false;
  // Set while the program selects list items: that fires no change event.
  bool filling_ = false;
  std::string folderBrowserTitle_;
  FolderChooser chooseFolder_;
  // Gone with the dialog: a click that was put off finds it ended.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

extern TForm1* Form1;

}  // namespace vistrel

#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/buttonbox.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>
#include <gtkmm/frame.h>
#include <gtkmm/label.h>
#include <gtkmm/notebook.h>
#include <gtkmm/spinbutton.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "settings/OptionsValues.h"
#include "settings/Settings.h"

namespace vistrel {

class Localization;

// The Options dialog. It lives from start to end and is hidden between
// showings, so edits that were not applied survive a Cancel. It works on its
// own settings store; applied values reach the rest of the program at its
// next read of each setting.
class OptionsDialog : public Gtk::Dialog {
 public:
  // store: the program's settings store, which the dialog's own Settings
  // share, so a damaged value is reported once; without one the dialog
  // opens a store of its own.
  explicit OptionsDialog(const Localization& localization,
                         std::shared_ptr<KeyFileStore> store = nullptr);
  ~OptionsDialog() override;
  OptionsDialog(const OptionsDialog&) = delete;
  OptionsDialog& operator=(const OptionsDialog&) = delete;

  // Shows the dialog modally over parent until it is closed.
  void ShowModal(Gtk::Window* parent);

  // Every showing: texts, own store, and (when clean) the controls.
  void PrepareShowing();

  bool changed() const { return changed_; }
  // Also sets the Apply button's enabled state when the flag stays the same.
  void SetChanged(bool changed);

  // The folder browser: title, the folder to start at; the picked folder's
  // full path or nothing. Tests replace it.
  using FolderChooser = std::function<std::optional<std::string>(
      Gtk::Window& parent, const std::string& title, const std::string& start)>;
  void setFolderChooser(FolderChooser chooser) { chooseFolder_ = std::move(chooser); }

  // What the controls hold, in the form the store's rules take.
  OptionsValues ControlValues() const;

  // The dialog's own settings store, made at its first showing.
  Settings* settings() { return settings_.get(); }

  // The controls that tests drive.
  Gtk::Notebook& tabs() { return tabs_; }
  Gtk::SpinButton& browserWidth() { return browserWidth_; }
  Gtk::SpinButton& browserHeight() { return browserHeight_; }
  Gtk::ComboBoxText& browserImageType() { return browserImageType_; }
  Gtk::CheckButton& saveSourceImage() { return saveSourceImage_; }
  Gtk::CheckButton& showScrollBars() { return showScrollBars_; }
  Gtk::CheckButton& browserFullHeight() { return browserFullHeight_; }
  Gtk::CheckButton& scrollPass() { return scrollPass_; }
  Gtk::CheckButton& filterNormalize() { return filterNormalize_; }
  Gtk::SpinButton& thumbWidth() { return thumbWidth_; }
  Gtk::SpinButton& thumbHeight() { return thumbHeight_; }
  Gtk::ComboBoxText& thumbImageType() { return thumbImageType_; }
  Gtk::ComboBoxText& autoName() { return autoName_; }
  Gtk::Entry& saveDirectory() { return saveDirectory_; }
  Gtk::Button& browseFolderButton() { return browseFolderButton_; }
  Gtk::Frame& filterGroup() { return filterGroup_; }
  Gtk::ComboBoxText& filterName() { return filterName_; }
  Gtk::Entry& filterWidth() { return filterWidth_; }
  Gtk::Label& filterWidthLabel() { return filterWidthLabel_; }
  Gtk::Button& filterWidthUp() { return filterWidthUp_; }
  Gtk::Button& filterWidthDown() { return filterWidthDown_; }
  Gtk::Frame& languageGroup() { return languageGroup_; }
  Gtk::ComboBoxText& language() { return language_; }
  Gtk::Frame& serviceGroup() { return serviceGroup_; }
  Gtk::SpinButton& httpPort() { return httpPort_; }
  Gtk::SpinButton& serviceViews() { return serviceViews_; }
  Gtk::SpinButton& loadTimeout() { return loadTimeout_; }
  Gtk::Frame& pacingGroup() { return pacingGroup_; }
  Gtk::SpinButton& queueInterval() { return queueInterval_; }
  Gtk::SpinButton& readyInterval() { return readyInterval_; }
  Gtk::SpinButton& requestPause() { return requestPause_; }
  Gtk::Button& okButton() { return okButton_; }
  Gtk::Button& applyButton() { return applyButton_; }
  Gtk::Button& cancelButton() { return cancelButton_; }

 private:
  void Build();
  void Localize();
  void OnApplyClicked();
  void OnOkClicked();
  void OnCancelClicked();
  void OnBrowseFolderClicked();
  void OnFilterWidthUp();
  void OnFilterWidthDown();
  void OnFilterNameChanged();
  void OnLanguageChanged();
  void Close(int response);
  void OpenSettings();
  void StepFilterWidth(double delta);
  void OnEdited();
  void OnListChanged(void (OptionsDialog::*handler)());

  const Localization& localization_;
  std::shared_ptr<KeyFileStore> store_;
  std::unique_ptr<Settings> settings_;

  // The tab labels outlive the pages: removing a page still speaks to its label.
  Gtk::Label browserTabLabel_, thumbnailsTabLabel_, advancedTabLabel_;
  Gtk::Notebook tabs_;
  Gtk::Box browserTab_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Box thumbnailsTab_{Gtk::ORIENTATION_VERTICAL, 8};
  // Two columns side by side, so that the tab stays short enough for a
  // laptop screen.
  Gtk::Box advancedTab_{Gtk::ORIENTATION_HORIZONTAL, 12};
  Gtk::Box advancedLeft_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Box advancedRight_{Gtk::ORIENTATION_VERTICAL, 8};

  Gtk::Frame browserGroup_, browserOptionsGroup_;
  Gtk::Label browserSizeDescription_, browserWidthLabel_, browserHeightLabel_, browserFormatLabel_;
  Gtk::SpinButton browserWidth_, browserHeight_;
  Gtk::ComboBoxText browserImageType_;
  Gtk::CheckButton saveSourceImage_;
  Gtk::Label showScrollBarsDescription_, fullHeightDescription_;
  Gtk::CheckButton showScrollBars_, browserFullHeight_, scrollPass_;
  Gtk::CheckButton filterNormalize_;

  Gtk::Frame thumbnailsGroup_, savingGroup_;
  Gtk::Label thumbnailSizeDescription_, thumbWidthLabel_, thumbHeightLabel_, thumbFormatLabel_,
      autoNameLabel_;
  Gtk::SpinButton thumbWidth_, thumbHeight_;
  Gtk::ComboBoxText thumbImageType_, autoName_;
  Gtk::Label saveDirectoryDescription_, saveDirectoryLabel_;
  Gtk::Box saveDirectoryRow_{Gtk::ORIENTATION_HORIZONTAL, 6};
  Gtk::Entry saveDirectory_;
  Gtk::Button browseFolderButton_{"..."};

  Gtk::Frame filterGroup_, languageGroup_, serviceGroup_;
  Gtk::Label filterDescription_, filterNameLabel_, filterWidthLabel_;
  Gtk::ComboBoxText filterName_;
  Gtk::Box filterWidthRow_{Gtk::ORIENTATION_HORIZONTAL, 2};
  Gtk::Entry filterWidth_;
  Gtk::Box filterWidthSteps_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Button filterWidthUp_, filterWidthDown_;
  Gtk::Label languageLabel_, languageHint_;
  Gtk::ComboBoxText language_;
  Gtk::Label serviceDescription_, httpPortLabel_, serviceViewsLabel_;
  Gtk::SpinButton httpPort_, serviceViews_;
  Gtk::Frame loadGroup_;
  Gtk::Label loadDescription_, loadTimeoutLabel_;
  Gtk::SpinButton loadTimeout_;
  Gtk::Frame pacingGroup_;
  Gtk::Label pacingDescription_, queueIntervalLabel_, readyIntervalLabel_, requestPauseLabel_;
  Gtk::SpinButton queueInterval_, readyInterval_, requestPause_;

  Gtk::ButtonBox buttons_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Button okButton_, applyButton_, cancelButton_;

  bool changed_ = false;
  // Set while the program selects list items: that fires no change event.
  bool filling_ = false;
  std::string folderBrowserTitle_;
  FolderChooser chooseFolder_;
  // Gone with the dialog: a click that was put off finds it ended.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vistrel

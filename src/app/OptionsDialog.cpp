/*
 * Builds the options window once from member widgets, fills it from the settings store before a
 * showing, and writes the edits back on Apply or OK. Values travel as an OptionsValues:
 * PrepareShowing loads one into the controls, and ControlValues gathers one for ApplyOptions. The
 * flag changed_ ties the steps together: edits raise it, a finished load or apply clears it, and
 * while it is up PrepareShowing leaves the controls alone and OK applies them. A second flag,
 * filling_, keeps the list handlers quiet while the code itself selects items. Build has to run
 * before Localize, which reads back label texts that Build sets.
 */
#include "app/OptionsDialog.h"

#include <gtkmm/filechooserdialog.h>

#include <algorithm>

#include "app/AccessibleNames.h"
#include "app/DialogLooks.h"
#include "app/ErrorWording.h"
#include "app/FormTexts.h"
#include "app/Mnemonics.h"
#include "app/OptionsLayout.h"
#include "app/StringTable.h"
#include "app/WidgetNames.h"
#include "base/ErrorGuard.h"
#include "image/FilterTable.h"
#include "settings/OptionTables.h"
#include "settings/SettingsTable.h"
#include "settings/UserNumbers.h"

namespace vistrel {

namespace names = widget_names::options_dialog;

namespace {

// Returns the texts in row order, so a position in the result is also the row number that
// set_active takes. Column 0 is the text column of a ComboBoxText.
std::vector<std::string> Items(const Gtk::ComboBoxText& list) {
  std::vector<std::string> items;
  for (const auto& row : list.get_model()->children()) {
    Glib::ustring text;
    row.get_value(0, text);
    items.push_back(text);
  }
  return items;
}

// Adds the items the list does not hold yet, then selects the one equal to
// text without regard to case, or none.
template <typename Names>
void FillAndSelect(Gtk::ComboBoxText& list, const Names& names, const std::string& text) {
  for (const auto& name : names) {
    const std::string item(name);
    // The list is read again for each name, so a name that occurs twice in names is still added
    // once, and a later showing of the dialog adds nothing. This comparison is exact, unlike the
    // selection below: "a" and "A" would become two rows.
    const auto items = Items(list);
    if (std::find(items.begin(), items.end(), item) == items.end()) list.append(item);
  }
  const int index = FindIgnoringCase(Items(list), text);
  // A stored text that matches no row leaves the list without a selection; ControlValues then
  // reads an empty string from it. With rows "One" and "Two", the text "two" gives index 1 and
  // selects "Two".
  if (index < 0) {
    list.unset_active();
  } else {
    list.set_active(index);
  }
}

// Takes the limits from the settings table, so that field and store agree on the range of id.
// Called in Build before the change handlers are connected, so the starting value does not count
// as an edit.
void SetupSpinEdit(Gtk::SpinButton& spin, SettingId id) {
  // The setting's range, steps of 1; the text is read as typed, so a cleared
  // edit is 0.
  const Setting& row = SettingOf(id);
  // The starting value is 0 moved into the range: a range of 1 to 100 starts at 1, a range of 0 to
  // 100 at 0. std::clamp needs row.min to be no greater than row.max. The page size is the last
  // argument and stays 0, because GTK subtracts it from the highest value that can be reached.
  spin.set_adjustment(
      Gtk::Adjustment::create(std::clamp(0, row.min, row.max), row.min, row.max, 1, 10, 0));
  spin.set_digits(0);
  // With numeric off, the field accepts any characters, and ControlValues passes on the text
  // rather than the adjustment's value.
  spin.set_numeric(false);
  spin.set_width_chars(7);
  spin.set_activates_default(true);
}

// The default folder chooser. Runs a nested main loop until the user answers, and returns the
// folder with a trailing slash, or nothing when the user cancels, closes the window or picks
// something without a local path.
std::optional<std::string> GtkChooseFolder(const Localization& localization, Gtk::Window& parent,
                                           const std::string& title, const std::string& start) {
  HideTooltips();
  Gtk::FileChooserDialog dialog(parent, title, Gtk::FILE_CHOOSER_ACTION_SELECT_FOLDER);
  FitFileChooser(dialog);
  dialog.add_button(MnemonicCaption(localization.Text(StringId::OptionsCancel)),
                    Gtk::RESPONSE_CANCEL);
  dialog.add_button(MnemonicCaption(localization.Text(StringId::OptionsOk)), Gtk::RESPONSE_ACCEPT);
  dialog.set_default_response(Gtk::RESPONSE_ACCEPT);
  dialog.set_create_folders(true);
  // A start folder that is empty or no longer exists is skipped, and the chooser then opens
  // wherever GTK puts it.
  if (!start.empty() && g_file_test(start.c_str(), G_FILE_TEST_IS_DIR)) {
    dialog.set_current_folder(start);
  }
  if (dialog.run() != Gtk::RESPONSE_ACCEPT) return std::nullopt;
  std::string folder = dialog.get_filename();
  // GTK gives no file name for a place without a local path. The check also has to come before
  // back(), which is undefined on an empty string.
  if (folder.empty()) return std::nullopt;
  // "/home/x" becomes "/home/x/", while the root "/" stays as it is.
  if (folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

// Both localization_ and the default folder chooser hold a reference to localization, so it must
// outlive the dialog. No settings are read here: OpenSettings does that at the first showing or
// the first Apply.
OptionsDialog::OptionsDialog(const Localization& localization, std::shared_ptr<KeyFileStore> store)
    : localization_(localization),
      store_(std::move(store)),
      chooseFolder_(
          [&localization](Gtk::Window& parent, const std::string& title, const std::string& start) {
            return GtkChooseFolder(localization, parent, title, start);
          }) {
  set_name(names::kDialog);
  set_modal(true);
  set_resizable(false);
  set_default_size(432, 476);
  set_position(Gtk::WIN_POS_CENTER_ON_PARENT);
  Build();
  Localize();
  // Starts the dialog clean, with Apply greyed out, so that the first PrepareShowing loads the
  // stored values.
  SetChanged(false);
  // The close button and Escape hide the dialog; it must never be destroyed.
  signal_delete_event().connect([this](GdkEventAny*) {
    Guard([this] { OnCancelClicked(); });
    // Returning true stops GTK's own handling of the close request, which would destroy the
    // window.
    return true;
  });
}

OptionsDialog::~OptionsDialog() = default;

// Runs once, from the constructor. The order inside matters: widgets get their ranges, texts and
// places first, and the handlers are connected last, so none of the setup marks the dialog
// changed.
void OptionsDialog::Build() {
  auto name = [](Gtk::Widget& widget, const char* n) { widget.set_name(n); };
  name(tabs_, names::kTabs);
  name(browserTab_, names::kBrowserTab);
  name(thumbnailsTab_, names::kThumbnailsTab);
  name(advancedTab_, names::kAdvancedTab);
  for (Gtk::Box* tab : {&browserTab_, &thumbnailsTab_, &advancedTab_}) tab->set_border_width(10);

  // Each tab is a column of groups; a setting is one AddRow (label and
  // control) or AddWide (check box) in its group.
  OptionsLayout layout;

  // Browser tab.
  name(browserGroup_, names::kBrowserGroup);
  OptionsGroup browser = layout.AddGroup(browserTab_, browserGroup_);
  browser.AddText(browserSizeDescription_);
  SetupSpinEdit(browserWidth_, SettingId::BrowserWidth);
  SetupSpinEdit(browserHeight_, SettingId::BrowserHeight);
  browser.AddRow(browserWidthLabel_, browserWidth_);
  browser.AddRow(browserHeightLabel_, browserHeight_);
  browser.AddRow(browserFormatLabel_, browserImageType_);
  browser.AddWide(saveSourceImage_);

  name(browserOptionsGroup_, names::kBrowserOptionsGroup);
  OptionsGroup browserOptions = layout.AddGroup(browserTab_, browserOptionsGroup_);
  browserOptions.AddText(showScrollBarsDescription_);
  browserOptions.AddWide(showScrollBars_);
  browserOptions.AddText(fullHeightDescription_);
  browserOptions.AddWide(browserFullHeight_);
  name(scrollPass_, names::kScrollPass);
  // Localize does not set this caption, so the text given here stays for the life of the dialog.
  SetMnemonicLabel(scrollPass_, "Seite vorher durchblättern (lädt, was erst beim Ansehen kommt)");
  browserOptions.AddWide(scrollPass_);

  // Snapshot tab.
  name(thumbnailsGroup_, names::kThumbnailsGroup);
  OptionsGroup thumbs = layout.AddGroup(thumbnailsTab_, thumbnailsGroup_);
  thumbs.AddText(thumbnailSizeDescription_);
  SetupSpinEdit(thumbWidth_, SettingId::ThumbWidth);
  SetupSpinEdit(thumbHeight_, SettingId::ThumbHeight);
  thumbs.AddRow(thumbWidthLabel_, thumbWidth_);
  thumbs.AddRow(thumbHeightLabel_, thumbHeight_);
  thumbs.AddRow(thumbFormatLabel_, thumbImageType_);
  thumbs.AddRow(autoNameLabel_, autoName_);
  // Named for language modules; the built-in text is set here.
  name(filterNormalize_, names::kFilterNormalize);
  filterNormalize_.set_label("Filtergewichte normieren (gleichmäßige Flächen ohne Raster)");
  thumbs.AddWide(filterNormalize_);

  name(savingGroup_, names::kSavingGroup);
  OptionsGroup saving = layout.AddGroup(thumbnailsTab_, savingGroup_);
  saving.AddText(saveDirectoryDescription_);
  saveDirectory_.set_hexpand(true);
  saveDirectory_.set_activates_default(true);
  name(browseFolderButton_, names::kBrowseFolder);
  saveDirectoryRow_.pack_start(saveDirectory_, Gtk::PACK_EXPAND_WIDGET);
  saveDirectoryRow_.pack_start(browseFolderButton_, Gtk::PACK_SHRINK);
  saveDirectoryRow_.set_hexpand(true);
  saving.AddRow(saveDirectoryLabel_, saveDirectoryRow_);
  // The control of this row is a box holding an entry and a button, so the label is pointed at the
  // entry, the part that can take the text.
  saveDirectoryLabel_.set_mnemonic_widget(saveDirectory_);

  // Advanced tab.
  name(filterGroup_, names::kFilterGroup);
  // The two columns go into the tab first; the groups below are then added to a column and not to
  // the tab itself.
  advancedTab_.pack_start(advancedLeft_, Gtk::PACK_EXPAND_WIDGET);
  advancedTab_.pack_start(advancedRight_, Gtk::PACK_EXPAND_WIDGET);
  OptionsGroup filter = layout.AddGroup(advancedLeft_, filterGroup_);
  filter.AddText(filterDescription_);
  filter.AddRow(filterNameLabel_, filterName_);
  filterWidth_.set_width_chars(8);
  filterWidth_.set_activates_default(true);
  filterWidthRow_.pack_start(filterWidth_, Gtk::PACK_SHRINK);
  name(filterWidthUp_, names::kFilterWidthUp);
  name(filterWidthDown_, names::kFilterWidthDown);
  // Laid out like the dialog's other number fields: minus, then plus.
  filterWidthUp_.set_image_from_icon_name("list-add-symbolic", Gtk::ICON_SIZE_MENU);
  filterWidthDown_.set_image_from_icon_name("list-remove-symbolic", Gtk::ICON_SIZE_MENU);
  for (Gtk::Button* arrow : {&filterWidthDown_, &filterWidthUp_}) {
    // The step buttons stay out of the Tab order, and a click on one leaves the keyboard focus
    // where it was.
    arrow->set_can_focus(false);
    filterWidthSteps_.pack_start(*arrow, Gtk::PACK_SHRINK);
  }
  // GTK's style class for buttons drawn joined together as one control.
  filterWidthSteps_.get_style_context()->add_class("linked");
  filterWidthRow_.pack_start(filterWidthSteps_, Gtk::PACK_SHRINK);
  filter.AddRow(filterWidthLabel_, filterWidthRow_);
  filterWidthLabel_.set_mnemonic_widget(filterWidth_);

  name(languageGroup_, names::kLanguageGroup);
  OptionsGroup language = layout.AddGroup(advancedLeft_, languageGroup_);
  language.AddRow(languageLabel_, language_);
  language.AddText(languageHint_);

  // The service's port is set here so that nobody has to edit the settings
  // file to move it off a privileged port.
  name(serviceGroup_, names::kServiceGroup);
  name(serviceDescription_, names::kServiceDescription);
  name(httpPortLabel_, names::kHttpPortLabel);
  name(serviceViewsLabel_, names::kServiceViewsLabel);
  // The texts of this group and of the two groups below it are set only here. Localize leaves them
  // alone but reads the row labels as accessible names for their fields, so they must be in place
  // before it runs.
  serviceGroup_.set_label("HTTP-Dienst");
  serviceDescription_.set_text(
      "Port, auf dem der HTTP-Dienst Anfragen annimmt (wirksam nach einem Neustart).");
  httpPortLabel_.set_text("Port");
  serviceViewsLabel_.set_text("Eigene Ansichten (0: Fensterbrowser)");
  OptionsGroup service = layout.AddGroup(advancedRight_, serviceGroup_);
  service.AddText(serviceDescription_);
  SetupSpinEdit(httpPort_, SettingId::HttpPort);
  SetupSpinEdit(serviceViews_, SettingId::ServiceViews);
  service.AddRow(httpPortLabel_, httpPort_);
  service.AddRow(serviceViewsLabel_, serviceViews_);

  name(loadGroup_, names::kLoadGroup);
  name(loadDescription_, names::kLoadDescription);
  name(loadTimeoutLabel_, names::kLoadTimeoutLabel);
  loadGroup_.set_label("Seiten laden");
  loadDescription_.set_text(
      "Eine Seite, die nach so vielen Sekunden noch lädt, wird abgebrochen und nicht "
      "aufgenommen (0: ohne Grenze).");
  loadTimeoutLabel_.set_text("Zeitlimit (s)");
  OptionsGroup load = layout.AddGroup(advancedRight_, loadGroup_);
  load.AddText(loadDescription_);
  SetupSpinEdit(loadTimeout_, SettingId::LoadTimeout);
  load.AddRow(loadTimeoutLabel_, loadTimeout_);

  // How fast captures follow each other; small values serve faster.
  name(pacingGroup_, names::kPacingGroup);
  name(pacingDescription_, names::kPacingDescription);
  name(queueIntervalLabel_, names::kQueueIntervalLabel);
  name(readyIntervalLabel_, names::kReadyIntervalLabel);
  name(requestPauseLabel_, names::kRequestPauseLabel);
  pacingGroup_.set_label("Taktung");
  pacingDescription_.set_text(
      "Abstände in Millisekunden: wie oft die Warteschlange die nächste Adresse nimmt, wie oft "
      "der Ladezustand geprüft wird und wie lange eine HTTP-Anfrage vor dem Warten pausiert "
      "(0 erlaubt).");
  queueIntervalLabel_.set_text("Warteschlange (ms)");
  readyIntervalLabel_.set_text("Ladezustand (ms)");
  requestPauseLabel_.set_text("Pause je Anfrage (ms)");
  OptionsGroup pacing = layout.AddGroup(advancedRight_, pacingGroup_);
  pacing.AddText(pacingDescription_);
  SetupSpinEdit(queueInterval_, SettingId::QueueInterval);
  SetupSpinEdit(readyInterval_, SettingId::ReadyInterval);
  SetupSpinEdit(requestPause_, SettingId::RequestPause);
  pacing.AddRow(queueIntervalLabel_, queueInterval_);
  pacing.AddRow(readyIntervalLabel_, readyInterval_);
  pacing.AddRow(requestPauseLabel_, requestPause_);

  // The tab captions are label widgets of the dialog's own, so Localize can change their text
  // later without touching the pages.
  tabs_.append_page(browserTab_, browserTabLabel_);
  tabs_.append_page(thumbnailsTab_, thumbnailsTabLabel_);
  tabs_.append_page(advancedTab_, advancedTabLabel_);

  name(okButton_, names::kOk);
  name(applyButton_, names::kApply);
  name(cancelButton_, names::kCancel);
  buttons_.set_layout(Gtk::BUTTONBOX_END);
  buttons_.set_spacing(6);
  buttons_.set_border_width(8);
  buttons_.pack_start(okButton_);
  buttons_.pack_start(applyButton_);
  buttons_.pack_start(cancelButton_);
  // GTK accepts a widget as the window's default only once it can be one, so this has to precede
  // set_default. Enter in a field with activates_default set then presses OK.
  okButton_.set_can_default(true);

  // The buttons sit in a box of their own in the content area and carry no response ids. Their
  // handlers call Close, which sends the response.
  Gtk::Box* content = get_content_area();
  content->pack_start(tabs_, Gtk::PACK_EXPAND_WIDGET);
  content->pack_start(buttons_, Gtk::PACK_SHRINK);
  set_default(okButton_);
  // Shows the contents but not the dialog, which stays hidden until ShowModal.
  content->show_all();

  // Handlers: every edit marks the dialog changed; the lists run theirs only
  // when the user picks an item.
  for (Gtk::SpinButton* spin :
       {&browserWidth_, &browserHeight_, &thumbWidth_, &thumbHeight_, &httpPort_, &serviceViews_,
        &loadTimeout_, &queueInterval_, &readyInterval_, &requestPause_}) {
    // This is the signal of the text, not of the value, so each typed character counts as an edit
    // even before GTK turns the text into a number.
    spin->signal_changed().connect([this] { OnEdited(); });
  }
  for (Gtk::Entry* entry : {&saveDirectory_, &filterWidth_}) {
    entry->signal_changed().connect([this] { OnEdited(); });
  }
  for (Gtk::CheckButton* check : {&saveSourceImage_, &showScrollBars_, &browserFullHeight_,
                                  &scrollPass_, &filterNormalize_}) {
    check->signal_toggled().connect([this] { OnEdited(); });
  }
  for (Gtk::ComboBoxText* list : {&browserImageType_, &thumbImageType_, &autoName_}) {
    // The lists pass their handler to OnListChanged, which drops the call while filling_ is set
    // and guards it otherwise.
    list->signal_changed().connect([this] { OnListChanged(&OptionsDialog::OnEdited); });
  }
  filterName_.signal_changed().connect(
      [this] { OnListChanged(&OptionsDialog::OnFilterNameChanged); });
  language_.signal_changed().connect([this] { OnListChanged(&OptionsDialog::OnLanguageChanged); });
  okButton_.signal_clicked().connect([this] { OnOkClicked(); });
  applyButton_.signal_clicked().connect([this] { Guard([this] { OnApplyClicked(); }); });
  cancelButton_.signal_clicked().connect([this] { OnCancelClicked(); });
  // The folder browser is a modal dialog of its own.
  browseFolderButton_.signal_clicked().connect([this, alive = std::weak_ptr<bool>(alive_)] {
    // The weak pointer does not keep the dialog alive. If the callable runs after the dialog is
    // gone, alive has expired and this is not touched; that is why the test comes before anything
    // that uses a member.
    RunModal([this, alive] {
      if (!alive.expired()) Guard([this] { OnBrowseFolderClicked(); });
    });
  });
  filterWidthUp_.signal_clicked().connect([this] { Guard([this] { OnFilterWidthUp(); }); });
  filterWidthDown_.signal_clicked().connect([this] { Guard([this] { OnFilterWidthDown(); }); });
}

// Runs in the constructor and again at every showing, so it must be repeatable: it only overwrites
// texts. The title of the folder browser is kept in a member because the button's tooltip, its
// accessible name and the chooser all use it.
void OptionsDialog::Localize() {
  set_title(localization_.Text(StringId::OptionsTitle));
  SetMnemonicLabel(okButton_, localization_.Text(StringId::OptionsOk));
  SetMnemonicLabel(applyButton_, localization_.Text(StringId::OptionsApply));
  SetMnemonicLabel(cancelButton_, localization_.Text(StringId::OptionsCancel));
  folderBrowserTitle_ = localization_.Text(StringId::FolderBrowserTitle);
  browserTabLabel_.set_text(localization_.Text(StringId::BrowserTab));
  thumbnailsTabLabel_.set_text(localization_.Text(StringId::ThumbnailsTab));
  advancedTabLabel_.set_text(localization_.Text(StringId::AdvancedTab));
  browserGroup_.set_label(localization_.Text(StringId::BrowserGroup));
  browserSizeDescription_.set_text(localization_.Text(StringId::BrowserSizeDescription));
  browserHeightLabel_.set_text(localization_.Text(StringId::BrowserHeight));
  browserWidthLabel_.set_text(localization_.Text(StringId::BrowserWidth));
  browserFormatLabel_.set_text(localization_.Text(StringId::BrowserFormat));
  SetMnemonicLabel(saveSourceImage_, localization_.Text(StringId::SaveSourceImage));
  browserOptionsGroup_.set_label(localization_.Text(StringId::BrowserOptionsGroup));
  showScrollBarsDescription_.set_text(localization_.Text(StringId::ShowScrollbarsDescription));
  SetMnemonicLabel(showScrollBars_, localization_.Text(StringId::ShowScrollbars));
  fullHeightDescription_.set_text(localization_.Text(StringId::FullHeightDescription));
  SetMnemonicLabel(browserFullHeight_, localization_.Text(StringId::FullHeight));
  thumbnailsGroup_.set_label(localization_.Text(StringId::ThumbnailsGroup));
  thumbnailSizeDescription_.set_text(localization_.Text(StringId::ThumbnailSizeDescription));
  thumbHeightLabel_.set_text(localization_.Text(StringId::ThumbnailHeight));
  thumbWidthLabel_.set_text(localization_.Text(StringId::ThumbnailWidth));
  thumbFormatLabel_.set_text(localization_.Text(StringId::ThumbnailFormat));
  autoNameLabel_.set_text(localization_.Text(StringId::AutoName));
  savingGroup_.set_label(localization_.Text(StringId::SavingGroup));
  saveDirectoryDescription_.set_text(localization_.Text(StringId::SaveDirectoryDescription));
  saveDirectoryLabel_.set_text(localization_.Text(StringId::SaveDirectory));
  filterGroup_.set_label(localization_.Text(StringId::FilterGroup));
  filterDescription_.set_text(localization_.Text(StringId::FilterDescription));
  filterNameLabel_.set_text(localization_.Text(StringId::FilterName));
  filterWidthLabel_.set_text(localization_.Text(StringId::FilterWidth));
  languageGroup_.set_label(localization_.Text(StringId::LanguageGroup));
  languageLabel_.set_text(localization_.Text(StringId::Language));
  languageHint_.set_text(localization_.Text(StringId::LanguageRestartHint));

  // Screen readers find each control by the text a user sees beside it.
  const std::pair<Gtk::Widget*, Gtk::Label*> labelled[] = {
      {&browserWidth_, &browserWidthLabel_},
      {&browserHeight_, &browserHeightLabel_},
      {&browserImageType_, &browserFormatLabel_},
      {&thumbWidth_, &thumbWidthLabel_},
      {&thumbHeight_, &thumbHeightLabel_},
      {&thumbImageType_, &thumbFormatLabel_},
      {&autoName_, &autoNameLabel_},
      {&saveDirectory_, &saveDirectoryLabel_},
      {&filterName_, &filterNameLabel_},
      {&filterWidth_, &filterWidthLabel_},
      {&language_, &languageLabel_},
      {&httpPort_, &httpPortLabel_},
      {&serviceViews_, &serviceViewsLabel_},
      {&loadTimeout_, &loadTimeoutLabel_},
      {&queueInterval_, &queueIntervalLabel_},
      {&readyInterval_, &readyIntervalLabel_},
      {&requestPause_, &requestPauseLabel_},
  };
  // Has to follow the set_text calls above, since it copies what the labels hold at this moment.
  for (const auto& [control, label] : labelled) SetAccessibleName(*control, label->get_text());
  SetAccessibleName(browseFolderButton_, folderBrowserTitle_);
  browseFolderButton_.set_tooltip_text(folderBrowserTitle_);
  // The step buttons show only an image; their tooltip is the text they are known by.
  const std::string step = FloatToStr(0.1, LocaleDecimalSeparator());
  // The signs match OnFilterWidthUp and OnFilterWidthDown, and the 0.1 in step repeats the amount
  // they pass; change one and the tooltip no longer tells the truth.
  for (const auto& [button, text] :
       {std::pair{&filterWidthUp_, "+" + step}, std::pair{&filterWidthDown_, "-" + step}}) {
    SetAccessibleName(*button, text);
    button->set_tooltip_text(text);
  }
}

// Blocks in a nested main loop until Close sends a response. With a null parent, the dialog keeps
// whatever parent an earlier showing gave it. The final hide also covers a run that ended without
// Close, and does nothing to a dialog already hidden.
void OptionsDialog::ShowModal(Gtk::Window* parent) {
  PrepareShowing();
  if (parent) set_transient_for(*parent);
  show();
  run();
  hide();
}

// Makes the Settings at the first call and keeps the same object from then on. Apply calls it too,
// so applying works on a dialog that was never shown. Without a shared store, the Settings are
// opened by kRegistryKey.
void OptionsDialog::OpenSettings() {
  if (settings_) return;
  settings_ =
      store_ ? std::make_unique<Settings>(store_) : std::make_unique<Settings>(kRegistryKey);
}

void OptionsDialog::PrepareShowing() {
  Localize();
  OpenSettings();
  // Edits not yet applied stay in the controls, and the stored values are not loaded over them.
  // The texts and the settings are ready by now in either case.
  if (changed_) return;
  // Reads everything before the first control is touched, so an exception here leaves the controls
  // and filling_ as they were.
  const OptionsValues v = LoadOptions(*settings_, LocaleDecimalSeparator());
  // Without this, selecting the stored filter would run OnFilterNameChanged, which puts that
  // filter's default width in the width field.
  filling_ = true;
  browserHeight_.set_text(v.browserHeight);
  browserWidth_.set_text(v.browserWidth);
  browserFullHeight_.set_active(v.browserFullHeight);
  scrollPass_.set_active(v.scrollPass);
  thumbHeight_.set_text(v.thumbHeight);
  thumbWidth_.set_text(v.thumbWidth);
  saveDirectory_.set_text(v.saveDirectory);
  saveSourceImage_.set_active(v.saveSourceImage);
  showScrollBars_.set_active(v.showScrollBars);
  std::vector<std::string> filters;
  for (const auto& row : FilterTable) filters.emplace_back(row.name);
  FillAndSelect(filterName_, filters, v.filterName);
  // The stored width, which may differ from the default of the filter selected just above.
  filterWidth_.set_text(v.filterWidth);
  FillAndSelect(autoName_, kAutoNames, v.autoName);
  FillAndSelect(thumbImageType_, kImageTypes, v.thumbImageType);
  FillAndSelect(browserImageType_, kImageTypes, v.browserImageType);
  FillAndSelect(language_, OfferedLanguageNames(), v.language);
  httpPort_.set_text(v.httpPort);
  serviceViews_.set_text(v.serviceViews);
  loadTimeout_.set_text(v.loadTimeout);
  filterNormalize_.set_active(v.filterNormalize);
  queueInterval_.set_text(v.queueInterval);
  readyInterval_.set_text(v.readyInterval);
  requestPause_.set_text(v.requestPause);
  filling_ = false;
  // Must come last. The handlers of text fields and check boxes do not look at filling_, so the
  // calls above have marked the dialog changed; this clears the mark again.
  SetChanged(false);
}

// Hands numbers over as the text in the field, without checking or converting them; that is left
// to ApplyOptions. A list with nothing selected yields an empty string.
OptionsValues OptionsDialog::ControlValues() const {
  OptionsValues v;
  v.browserWidth = browserWidth_.get_text();
  v.browserHeight = browserHeight_.get_text();
  // get_active_text is not a const method in gtkmm 3, hence the cast here and for the other lists;
  // it only reads.
  v.browserImageType = const_cast<Gtk::ComboBoxText&>(browserImageType_).get_active_text();
  v.browserFullHeight = browserFullHeight_.get_active();
  v.scrollPass = scrollPass_.get_active();
  v.thumbWidth = thumbWidth_.get_text();
  v.thumbHeight = thumbHeight_.get_text();
  v.thumbImageType = const_cast<Gtk::ComboBoxText&>(thumbImageType_).get_active_text();
  v.saveDirectory = saveDirectory_.get_text();
  v.saveSourceImage = saveSourceImage_.get_active();
  v.showScrollBars = showScrollBars_.get_active();
  v.filterName = const_cast<Gtk::ComboBoxText&>(filterName_).get_active_text();
  v.filterWidth = filterWidth_.get_text();
  v.autoName = const_cast<Gtk::ComboBoxText&>(autoName_).get_active_text();
  v.language = const_cast<Gtk::ComboBoxText&>(language_).get_active_text();
  v.httpPort = httpPort_.get_text();
  v.serviceViews = serviceViews_.get_text();
  v.loadTimeout = loadTimeout_.get_text();
  v.filterNormalize = filterNormalize_.get_active();
  v.queueInterval = queueInterval_.get_text();
  v.readyInterval = readyInterval_.get_text();
  v.requestPause = requestPause_.get_text();
  return v;
}

void OptionsDialog::OnApplyClicked() {
  OpenSettings();
  WordErrors(localization_,
             [this] { ApplyOptions(*settings_, ControlValues(), LocaleDecimalSeparator()); });
  // Reached only if no exception came out of WordErrors. Otherwise changed_ stays set, Apply stays
  // enabled, and the edits are still there at the next showing.
  SetChanged(false);
}

void OptionsDialog::OnOkClicked() {
  // An error of Apply is reported, and the dialog closes all the same.
  Guard([this] {
    // With no edits there is nothing to write, and OK merely closes.
    if (changed_) OnApplyClicked();
  });
  // Stands outside the guarded part, so it runs whether or not applying succeeded.
  Close(Gtk::RESPONSE_OK);
}

// Leaves the controls and changed_ as they are. The window's close request takes this path too.
void OptionsDialog::OnCancelClicked() { Close(Gtk::RESPONSE_CANCEL); }

void OptionsDialog::Close(int response) {
  // Sending the response ends the run() in ShowModal; this-> is needed because the parameter hides
  // the method of the same name.
  this->response(response);
  hide();
}

void OptionsDialog::OnBrowseFolderClicked() {
  // setFolderChooser may have stored an empty function, and calling one throws; the button then
  // does nothing.
  if (!chooseFolder_) return;
  if (auto folder = chooseFolder_(*this, folderBrowserTitle_, saveDirectory_.get_text())) {
    // Reached only when a folder was picked; a cancelled chooser leaves the typed path alone. The
    // new text fires the entry's change signal, which marks the dialog changed.
    saveDirectory_.set_text(*folder);
  }
}

void OptionsDialog::StepFilterWidth(double delta) {
  const std::string separator = LocaleDecimalSeparator();
  WordErrors(localization_, [&] {
    // The qualified name picks the free function, since inside the class the plain name finds this
    // method. If it throws on the text in the field, set_text is never called and the text stays.
    // On success, the entry's change signal marks the dialog changed.
    filterWidth_.set_text(vistrel::StepFilterWidth(filterWidth_.get_text(), delta, separator));
  });
}

void OptionsDialog::OnFilterWidthUp() { StepFilterWidth(0.1); }
void OptionsDialog::OnFilterWidthDown() { StepFilterWidth(-0.1); }

// Runs only for a pick by the user. A filter with a default width replaces whatever the width
// field holds, including a width typed by hand; one without leaves the field alone.
void OptionsDialog::OnFilterNameChanged() {
  SetChanged(true);
  const std::string name = filterName_.get_active_text();
  if (auto width = DefaultFilterWidthText(name, LocaleDecimalSeparator())) {
    filterWidth_.set_text(*width);
  }
}

// The language takes effect at the next start; choosing one leaves the
// filter width alone.
void OptionsDialog::OnLanguageChanged() { SetChanged(true); }

// Keeps the flag and the Apply button in step, so changed_ should be set through here and not
// directly.
void OptionsDialog::SetChanged(bool changed) {
  changed_ = changed;
  applyButton_.set_sensitive(changed);
}

void OptionsDialog::OnEdited() { SetChanged(true); }

void OptionsDialog::OnListChanged(void (OptionsDialog::*handler)()) {
  // Lists fire their signal for selections made by code as well; PrepareShowing sets filling_ so
  // that those are ignored here.
  if (filling_) return;
  Guard([this, handler] { (this->*handler)(); });
}

}  // namespace vistrel

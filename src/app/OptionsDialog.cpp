#include "app/OptionsDialog.h"

#include <gtkmm/filechooserdialog.h>

#include <climits>

#include "app/CommandBinding.h"
#include "app/FormTexts.h"
#include "app/StringTable.h"
#include "app/WidgetNames.h"
#include "base/ErrorGuard.h"
#include "image/FilterTable.h"
#include "settings/OptionTables.h"

namespace vistrel {

namespace names = widget_names::options_dialog;

namespace {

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
    const auto items = Items(list);
    if (std::find(items.begin(), items.end(), item) == items.end()) list.append(item);
  }
  const int index = FindIgnoringCase(Items(list), text);
  if (index < 0) {
    list.unset_active();
  } else {
    list.set_active(index);
  }
}

void SetupSpinEdit(Gtk::SpinButton& spin) {
  // No limits, steps of 1; the text is read as typed, so a cleared edit is 0.
  spin.set_adjustment(Gtk::Adjustment::create(0, INT_MIN, INT_MAX, 1, 10, 0));
  spin.set_digits(0);
  spin.set_numeric(false);
  spin.set_width_chars(7);
  spin.set_activates_default(true);
}

void SetupDescription(Gtk::Label& label) {
  label.set_xalign(0);
  label.set_line_wrap(true);
  label.set_max_width_chars(52);
  label.set_width_chars(52);
}

Gtk::Grid& FrameGrid(Gtk::Frame& frame) {
  auto* grid = Gtk::make_managed<Gtk::Grid>();
  grid->set_row_spacing(6);
  grid->set_column_spacing(8);
  grid->set_margin_start(10);
  grid->set_margin_end(10);
  grid->set_margin_top(6);
  grid->set_margin_bottom(10);
  frame.add(*grid);
  return *grid;
}

void Row(Gtk::Grid& grid, int row, Gtk::Label& label, Gtk::Widget& control) {
  label.set_xalign(0);
  label.set_mnemonic_widget(control);
  grid.attach(label, 0, row, 1, 1);
  control.set_halign(Gtk::ALIGN_START);
  grid.attach(control, 1, row, 1, 1);
}

std::optional<std::string> GtkChooseFolder(const Localization& localization, Gtk::Window& parent,
                                           const std::string& title, const std::string& start) {
  Gtk::FileChooserDialog dialog(parent, title, Gtk::FILE_CHOOSER_ACTION_SELECT_FOLDER);
  dialog.add_button(MnemonicCaption(localization.Text(StringId::OptionsCancel)),
                    Gtk::RESPONSE_CANCEL);
  dialog.add_button(MnemonicCaption(localization.Text(StringId::OptionsOk)), Gtk::RESPONSE_ACCEPT);
  dialog.set_default_response(Gtk::RESPONSE_ACCEPT);
  dialog.set_create_folders(true);
  if (!start.empty() && g_file_test(start.c_str(), G_FILE_TEST_IS_DIR)) {
    dialog.set_current_folder(start);
  }
  if (dialog.run() != Gtk::RESPONSE_ACCEPT) return std::nullopt;
  std::string folder = dialog.get_filename();
  if (folder.empty()) return std::nullopt;
  if (folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

OptionsDialog::OptionsDialog(const Localization& localization)
    : localization_(localization),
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
  SetChanged(false);
  // The close button and Escape hide the dialog; it must never be destroyed.
  signal_delete_event().connect([this](GdkEventAny*) {
    Guard([this] { OnCancelClicked(); });
    return true;
  });
}

OptionsDialog::~OptionsDialog() = default;

void OptionsDialog::Build() {
  auto name = [](Gtk::Widget& widget, const char* n) { widget.set_name(n); };
  name(tabs_, names::kTabs);
  name(browserTab_, names::kBrowserTab);
  name(thumbnailsTab_, names::kThumbnailsTab);
  name(advancedTab_, names::kAdvancedTab);
  for (Gtk::Box* tab : {&browserTab_, &thumbnailsTab_, &advancedTab_}) tab->set_border_width(10);

  // Browser tab.
  name(browserGroup_, names::kBrowserGroup);
  Gtk::Grid& browser = FrameGrid(browserGroup_);
  SetupDescription(browserSizeDescription_);
  browser.attach(browserSizeDescription_, 0, 0, 2, 1);
  for (Gtk::SpinButton* spin : {&browserWidth_, &browserHeight_}) SetupSpinEdit(*spin);
  Row(browser, 1, browserWidthLabel_, browserWidth_);
  Row(browser, 2, browserHeightLabel_, browserHeight_);
  Row(browser, 3, browserFormatLabel_, browserImageType_);
  browser.attach(saveSourceImage_, 0, 4, 2, 1);
  browserTab_.pack_start(browserGroup_, Gtk::PACK_SHRINK);

  name(browserOptionsGroup_, names::kBrowserOptionsGroup);
  Gtk::Grid& browserOptions = FrameGrid(browserOptionsGroup_);
  SetupDescription(showScrollBarsDescription_);
  SetupDescription(fullHeightDescription_);
  browserOptions.attach(showScrollBarsDescription_, 0, 0, 1, 1);
  browserOptions.attach(showScrollBars_, 0, 1, 1, 1);
  browserOptions.attach(fullHeightDescription_, 0, 2, 1, 1);
  browserOptions.attach(browserFullHeight_, 0, 3, 1, 1);
  browserTab_.pack_start(browserOptionsGroup_, Gtk::PACK_SHRINK);

  // Snapshot tab.
  name(thumbnailsGroup_, names::kThumbnailsGroup);
  Gtk::Grid& thumbs = FrameGrid(thumbnailsGroup_);
  SetupDescription(thumbnailSizeDescription_);
  thumbs.attach(thumbnailSizeDescription_, 0, 0, 2, 1);
  for (Gtk::SpinButton* spin : {&thumbWidth_, &thumbHeight_}) SetupSpinEdit(*spin);
  Row(thumbs, 1, thumbWidthLabel_, thumbWidth_);
  Row(thumbs, 2, thumbHeightLabel_, thumbHeight_);
  Row(thumbs, 3, thumbFormatLabel_, thumbImageType_);
  Row(thumbs, 4, autoNameLabel_, autoName_);
  // Named for language modules; the built-in text is set here.
  name(filterNormalize_, names::kFilterNormalize);
  filterNormalize_.set_label("Filtergewichte normieren (gleichmäßige Flächen ohne Raster)");
  thumbs.attach(filterNormalize_, 0, 5, 2, 1);
  thumbnailsTab_.pack_start(thumbnailsGroup_, Gtk::PACK_SHRINK);

  name(savingGroup_, names::kSavingGroup);
  Gtk::Grid& saving = FrameGrid(savingGroup_);
  SetupDescription(saveDirectoryDescription_);
  saving.attach(saveDirectoryDescription_, 0, 0, 3, 1);
  saveDirectoryLabel_.set_xalign(0);
  saveDirectoryLabel_.set_mnemonic_widget(saveDirectory_);
  saving.attach(saveDirectoryLabel_, 0, 1, 1, 1);
  saveDirectory_.set_hexpand(true);
  saveDirectory_.set_activates_default(true);
  saving.attach(saveDirectory_, 1, 1, 1, 1);
  name(browseFolderButton_, names::kBrowseFolder);
  saving.attach(browseFolderButton_, 2, 1, 1, 1);
  thumbnailsTab_.pack_start(savingGroup_, Gtk::PACK_SHRINK);

  // Advanced tab.
  name(filterGroup_, names::kFilterGroup);
  Gtk::Grid& filter = FrameGrid(filterGroup_);
  SetupDescription(filterDescription_);
  filter.attach(filterDescription_, 0, 0, 2, 1);
  Row(filter, 1, filterNameLabel_, filterName_);
  auto* width = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 2);
  filterWidth_.set_width_chars(8);
  filterWidth_.set_activates_default(true);
  width->pack_start(filterWidth_, Gtk::PACK_SHRINK);
  name(filterWidthUp_, names::kFilterWidthUp);
  name(filterWidthDown_, names::kFilterWidthDown);
  // Laid out like the dialog's other number fields: minus, then plus.
  filterWidthUp_.set_image_from_icon_name("list-add-symbolic", Gtk::ICON_SIZE_MENU);
  filterWidthDown_.set_image_from_icon_name("list-remove-symbolic", Gtk::ICON_SIZE_MENU);
  for (Gtk::Button* arrow : {&filterWidthDown_, &filterWidthUp_}) {
    arrow->set_can_focus(false);
    filterWidthSteps_.pack_start(*arrow, Gtk::PACK_SHRINK);
  }
  filterWidthSteps_.get_style_context()->add_class("linked");
  width->pack_start(filterWidthSteps_, Gtk::PACK_SHRINK);
  Row(filter, 2, filterWidthLabel_, *width);
  filterWidthLabel_.set_mnemonic_widget(filterWidth_);
  advancedTab_.pack_start(filterGroup_, Gtk::PACK_SHRINK);

  name(languageGroup_, names::kLanguageGroup);
  Gtk::Grid& language = FrameGrid(languageGroup_);
  Row(language, 0, languageLabel_, language_);
  SetupDescription(languageHint_);
  language.attach(languageHint_, 0, 1, 2, 1);
  advancedTab_.pack_start(languageGroup_, Gtk::PACK_SHRINK);

  // The service's port is set here so that nobody has to edit the settings
  // file to move it off a privileged port.
  name(serviceGroup_, names::kServiceGroup);
  name(serviceDescription_, names::kServiceDescription);
  name(httpPortLabel_, names::kHttpPortLabel);
  serviceGroup_.set_label("HTTP-Dienst");
  serviceDescription_.set_text(
      "Port, auf dem der HTTP-Dienst Anfragen annimmt (wirksam nach einem Neustart).");
  httpPortLabel_.set_text("Port");
  Gtk::Grid& service = FrameGrid(serviceGroup_);
  SetupDescription(serviceDescription_);
  service.attach(serviceDescription_, 0, 0, 2, 1);
  SetupSpinEdit(httpPort_);
  Row(service, 1, httpPortLabel_, httpPort_);
  advancedTab_.pack_start(serviceGroup_, Gtk::PACK_SHRINK);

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
  okButton_.set_can_default(true);

  Gtk::Box* content = get_content_area();
  content->pack_start(tabs_, Gtk::PACK_EXPAND_WIDGET);
  content->pack_start(buttons_, Gtk::PACK_SHRINK);
  set_default(okButton_);
  content->show_all();

  // Handlers: every edit marks the dialog changed; the lists run theirs only
  // when the user picks an item.
  for (Gtk::SpinButton* spin :
       {&browserWidth_, &browserHeight_, &thumbWidth_, &thumbHeight_, &httpPort_}) {
    spin->signal_changed().connect([this] { OnEdited(); });
  }
  for (Gtk::Entry* entry : {&saveDirectory_, &filterWidth_}) {
    entry->signal_changed().connect([this] { OnEdited(); });
  }
  for (Gtk::CheckButton* check :
       {&saveSourceImage_, &showScrollBars_, &browserFullHeight_, &filterNormalize_}) {
    check->signal_toggled().connect([this] { OnEdited(); });
  }
  for (Gtk::ComboBoxText* list : {&browserImageType_, &thumbImageType_, &autoName_}) {
    list->signal_changed().connect([this] { OnListChanged(&OptionsDialog::OnEdited); });
  }
  filterName_.signal_changed().connect(
      [this] { OnListChanged(&OptionsDialog::OnFilterNameChanged); });
  language_.signal_changed().connect(
      [this] { OnListChanged(&OptionsDialog::OnFilterNameChanged); });
  okButton_.signal_clicked().connect([this] { OnOkClicked(); });
  applyButton_.signal_clicked().connect([this] { Guard([this] { OnApplyClicked(); }); });
  cancelButton_.signal_clicked().connect([this] { OnCancelClicked(); });
  // The folder browser is a modal dialog of its own.
  browseFolderButton_.signal_clicked().connect([this, alive = std::weak_ptr<bool>(alive_)] {
    RunModal([this, alive] {
      if (!alive.expired()) Guard([this] { OnBrowseFolderClicked(); });
    });
  });
  filterWidthUp_.signal_clicked().connect([this] { Guard([this] { OnFilterWidthUp(); }); });
  filterWidthDown_.signal_clicked().connect([this] { Guard([this] { OnFilterWidthDown(); }); });
}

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
  };
  for (const auto& [control, label] : labelled) SetAccessibleName(*control, label->get_text());
  SetAccessibleName(browseFolderButton_, folderBrowserTitle_);
  browseFolderButton_.set_tooltip_text(folderBrowserTitle_);
  // The step buttons show only an image; their tooltip is the text they are known by.
  const std::string step = FloatToStr(0.1, LocaleDecimalSeparator());
  for (const auto& [button, text] :
       {std::pair{&filterWidthUp_, "+" + step}, std::pair{&filterWidthDown_, "-" + step}}) {
    SetAccessibleName(*button, text);
    button->set_tooltip_text(text);
  }
}

void OptionsDialog::ShowModal(Gtk::Window* parent) {
  PrepareShowing();
  if (parent) set_transient_for(*parent);
  show();
  run();
  hide();
}

void OptionsDialog::PrepareShowing() {
  Localize();
  if (!settings_) settings_ = std::make_unique<Settings>(kRegistryKey);
  if (changed_) return;
  const OptionsValues v = LoadOptions(*settings_, LocaleDecimalSeparator());
  filling_ = true;
  browserHeight_.set_text(v.browserHeight);
  browserWidth_.set_text(v.browserWidth);
  browserFullHeight_.set_active(v.browserFullHeight);
  thumbHeight_.set_text(v.thumbHeight);
  thumbWidth_.set_text(v.thumbWidth);
  saveDirectory_.set_text(v.saveDirectory);
  saveSourceImage_.set_active(v.saveSourceImage);
  showScrollBars_.set_active(v.showScrollBars);
  std::vector<std::string> filters;
  for (const auto& row : FilterTable) filters.emplace_back(row.name);
  FillAndSelect(filterName_, filters, v.filterName);
  filterWidth_.set_text(v.filterWidth);
  FillAndSelect(autoName_, kAutoNames, v.autoName);
  FillAndSelect(thumbImageType_, kImageTypes, v.thumbImageType);
  FillAndSelect(browserImageType_, kImageTypes, v.browserImageType);
  FillAndSelect(language_, OfferedLanguageNames(), v.language);
  httpPort_.set_text(v.httpPort);
  filterNormalize_.set_active(v.filterNormalize);
  filling_ = false;
  SetChanged(false);
}

OptionsValues OptionsDialog::ControlValues() const {
  OptionsValues v;
  v.browserWidth = browserWidth_.get_text();
  v.browserHeight = browserHeight_.get_text();
  v.browserImageType = const_cast<Gtk::ComboBoxText&>(browserImageType_).get_active_text();
  v.browserFullHeight = browserFullHeight_.get_active();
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
  v.filterNormalize = filterNormalize_.get_active();
  return v;
}

void OptionsDialog::OnApplyClicked() {
  if (!settings_) settings_ = std::make_unique<Settings>(kRegistryKey);
  ApplyOptions(*settings_, ControlValues(), LocaleDecimalSeparator());
  SetChanged(false);
}

void OptionsDialog::OnOkClicked() {
  // An error of Apply is reported, and the dialog closes all the same.
  Guard([this] {
    if (changed_) OnApplyClicked();
  });
  Close(Gtk::RESPONSE_OK);
}

void OptionsDialog::OnCancelClicked() { Close(Gtk::RESPONSE_CANCEL); }

void OptionsDialog::Close(int response) {
  this->response(response);
  hide();
}

void OptionsDialog::OnBrowseFolderClicked() {
  if (!chooseFolder_) return;
  if (auto folder = chooseFolder_(*this, folderBrowserTitle_, saveDirectory_.get_text())) {
    saveDirectory_.set_text(*folder);
  }
}

void OptionsDialog::StepFilterWidth(double delta) {
  const std::string separator = LocaleDecimalSeparator();
  filterWidth_.set_text(vistrel::StepFilterWidth(filterWidth_.get_text(), delta, separator));
}

void OptionsDialog::OnFilterWidthUp() { StepFilterWidth(0.1); }
void OptionsDialog::OnFilterWidthDown() { StepFilterWidth(-0.1); }

void OptionsDialog::OnFilterNameChanged() {
  SetChanged(true);
  const std::string name = filterName_.get_active_text();
  if (auto width = DefaultFilterWidthText(name, LocaleDecimalSeparator())) {
    filterWidth_.set_text(*width);
  }
}

void OptionsDialog::SetChanged(bool changed) {
  changed_ = changed;
  applyButton_.set_sensitive(changed);
}

void OptionsDialog::OnEdited() { SetChanged(true); }

void OptionsDialog::OnListChanged(void (OptionsDialog::*handler)()) {
  if (filling_) return;
  Guard([this, handler] { (this->*handler)(); });
}

}  // namespace vistrel

/*
 * Shows and runs the modal options dialog. The constructor builds the widgets once; each ShowModal
 * then refreshes the texts, fills the controls from the stored options and blocks until a button
 * closes the dialog. ControlValues collects what stands in the controls, and ApplyOptions takes it
 * when the user chooses Apply, or OK after a change. Two flags steer this: changed_ enables Apply
 * and keeps FormShow from overwriting edits not yet applied, while filling_ silences the list
 * handlers during FormShow. Widgets call the handlers through signals, so setting a control from
 * code can run them too.
 */
#include "app/TForm1.h"

#include <gtkmm/filechooserdialog.h>

#include <climits>

#include "app/CommandBinding.h"
#include "app/FormTexts.h"
#include "app/StringTable.h"
#include "base/ErrorGuard.h"
#include "image/FilterTable.h"
#include "settings/OptionTables.h"

namespace vistrel {

namespace {

// Reads text column 0 of the list's model in row order, so a position in the result is also the
// index that set_active expects.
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
  // The items are read again for every name, so a name occurring twice is added once, and filling
  // the list again at a later FormShow does not make it grow. This comparison is exact, unlike the
  // one that selects.
  for (const auto& name : names) {
    const std::string item(name);
    const auto items = Items(list);
    if (std::find(items.begin(), items.end(), item) == items.end()) list.append(item);
  }
  // With the items "A" and "B", the text "b" gives 1 and selects "B". A negative index means no
  // match; then nothing is selected and ControlValues reads an empty text for this list.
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
  // Leaves the keyboard open to characters other than digits; ControlValues passes the typed text
  // on as it is.
  spin.set_numeric(false);
  spin.set_width_chars(7);
  // Enter in the field presses the window's default button, which Build sets to btnOk.
  spin.set_activates_default(true);
}

// The same minimum and maximum of 52 characters fixes the width at which the text wraps. Without
// it a long translation could ask for one wide line and stretch the dialog, which the user cannot
// resize.
void SetupDescription(Gtk::Label& label) {
  label.set_xalign(0);
  label.set_line_wrap(true);
  label.set_max_width_chars(52);
  label.set_width_chars(52);
}

// Call it once per frame, since a frame holds a single child. The grid is managed, so the frame
// owns it after add() and the returned reference lasts as long as the grid stays in there.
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

// Places a label in column 0 and its control in column 1 of the given grid row. The label's
// mnemonic moves the focus to the control, so the control must be one that can take it, or the
// caller sets another target afterwards.
void Row(Gtk::Grid& grid, int row, Gtk::Label& label, Gtk::Widget& control) {
  label.set_xalign(0);
  label.set_mnemonic_widget(control);
  grid.attach(label, 0, row, 1, 1);
  control.set_halign(Gtk::ALIGN_START);
  grid.attach(control, 1, row, 1, 1);
}

// The folder chooser that chooseFolder_ starts with. It blocks until the user decides and returns
// the folder with a trailing slash, or nothing on cancel.
std::optional<std::string> GtkChooseFolder(Gtk::Window& parent, const std::string& title,
                                           const std::string& start) {
  Gtk::FileChooserDialog dialog(parent, title, Gtk::FILE_CHOOSER_ACTION_SELECT_FOLDER);
  dialog.add_button(MnemonicCaption(LoadStr(64920)), Gtk::RESPONSE_CANCEL);
  dialog.add_button(MnemonicCaption(LoadStr(64918)), Gtk::RESPONSE_ACCEPT);
  dialog.set_default_response(Gtk::RESPONSE_ACCEPT);
  dialog.set_create_folders(true);
  // A start text that is empty or names no existing directory is ignored, and the chooser opens
  // wherever it would by itself.
  if (!start.empty() && g_file_test(start.c_str(), G_FILE_TEST_IS_DIR)) {
    dialog.set_current_folder(start);
  }
  if (dialog.run() != Gtk::RESPONSE_ACCEPT) return std::nullopt;
  std::string folder = dialog.get_filename();
  // The name is empty when the selection has no local path; that counts as no choice.
  if (folder.empty()) return std::nullopt;
  // "/srv/pics" becomes "/srv/pics/", while the root "/" stays as it is.
  if (folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

TForm1::TForm1() : chooseFolder_(&GtkChooseFolder) {
  set_name("Form1");
  set_modal(true);
  set_resizable(false);
  set_default_size(432, 476);
  set_position(Gtk::WIN_POS_CENTER_ON_PARENT);
  Build();
  LocalizeOptionsDialog();
  // Starting unchanged matters: the first FormShow loads the stored options only while changed_ is
  // false.
  SetChanged(false);
  RegisterForm("TForm1", *this);
  ApplyCurrentFormTexts("TForm1", *this);
  // The close button and Escape hide the dialog; it must never be destroyed.
  signal_delete_event().connect([this](GdkEventAny*) {
    Guard([this] { btnCancelClick(); });
    // True marks the event as handled; false would let GTK go on to its default handling, which
    // destroys the window.
    return true;
  });
}

// This body runs before the member widgets are destroyed, so the form is unregistered while they
// all still exist.
TForm1::~TForm1() { UnregisterForm(*this); }

// Runs once, from the constructor. It creates the layout and connects the signals last, so the
// setup above them triggers no handler. Apart from the service group, the texts come from
// LocalizeOptionsDialog.
void TForm1::Build() {
  auto name = [](Gtk::Widget& widget, const char* n) { widget.set_name(n); };
  name(PageControl1, "PageControl1");
  name(BrowserTab, "BrowserTab");
  name(ThumbnailsTab, "ThumbnailsTab");
  name(AdvancedTab, "AdvancedTab");
  for (Gtk::Box* tab : {&BrowserTab, &ThumbnailsTab, &AdvancedTab}) tab->set_border_width(10);

  // Browser tab.
  name(GroupBoxBrowser, "GroupBoxBrowser");
  Gtk::Grid& browser = FrameGrid(GroupBoxBrowser);
  SetupDescription(BrowserFormatDescription);
  browser.attach(BrowserFormatDescription, 0, 0, 2, 1);
  for (Gtk::SpinButton* spin : {&BrowserWidth, &BrowserHeight}) SetupSpinEdit(*spin);
  Row(browser, 1, BrowserWidthLabel, BrowserWidth);
  Row(browser, 2, BrowserHeightLabel, BrowserHeight);
  Row(browser, 3, BrowserFormatLabel, BrowserImageType);
  browser.attach(SaveSourceImage, 0, 4, 2, 1);
  BrowserTab.pack_start(GroupBoxBrowser, Gtk::PACK_SHRINK);

  name(GroupBoxBrowserOptions, "GroupBoxBrowserOptions");
  Gtk::Grid& browserOptions = FrameGrid(GroupBoxBrowserOptions);
  SetupDescription(BrowserShowScrollbarsDescription);
  SetupDescription(BrowserShowFullHeightDescription);
  browserOptions.attach(BrowserShowScrollbarsDescription, 0, 0, 1, 1);
  browserOptions.attach(ShowScrollBars, 0, 1, 1, 1);
  browserOptions.attach(BrowserShowFullHeightDescription, 0, 2, 1, 1);
  browserOptions.attach(BrowserFullHeight, 0, 3, 1, 1);
  BrowserTab.pack_start(GroupBoxBrowserOptions, Gtk::PACK_SHRINK);

  // Snapshot tab.
  name(GroupBoxThumbnails, "GroupBoxThumbnails");
  Gtk::Grid& thumbs = FrameGrid(GroupBoxThumbnails);
  SetupDescription(ThumbnailsFormatDescription);
  thumbs.attach(ThumbnailsFormatDescription, 0, 0, 2, 1);
  for (Gtk::SpinButton* spin : {&ThumbWidth, &ThumbHeight}) SetupSpinEdit(*spin);
  Row(thumbs, 1, ThumbnailsWidthLabel, ThumbWidth);
  Row(thumbs, 2, ThumbnailsHeightLabel, ThumbHeight);
  Row(thumbs, 3, ThumbnailsFormatLabel, ThumbImageType);
  Row(thumbs, 4, ThumbnailsAutonameLabel, AutoName);
  ThumbnailsTab.pack_start(GroupBoxThumbnails, Gtk::PACK_SHRINK);

  name(GroupBoxSaving, "GroupBoxSaving");
  Gtk::Grid& saving = FrameGrid(GroupBoxSaving);
  SetupDescription(ThumbnailsSavingDirectoryDescription);
  saving.attach(ThumbnailsSavingDirectoryDescription, 0, 0, 3, 1);
  // This row has three cells, label, entry and button, so it is laid out by hand instead of with
  // Row. The entry takes the spare width.
  ThumbnailsSavingDirectoryLabel.set_xalign(0);
  ThumbnailsSavingDirectoryLabel.set_mnemonic_widget(SaveDirectory);
  saving.attach(ThumbnailsSavingDirectoryLabel, 0, 1, 1, 1);
  SaveDirectory.set_hexpand(true);
  SaveDirectory.set_activates_default(true);
  saving.attach(SaveDirectory, 1, 1, 1, 1);
  name(btnSaveDirectory, "btnSaveDirectory");
  saving.attach(btnSaveDirectory, 2, 1, 1, 1);
  ThumbnailsTab.pack_start(GroupBoxSaving, Gtk::PACK_SHRINK);

  // Advanced tab.
  name(GroupBoxFilter, "GroupBoxFilter");
  Gtk::Grid& filter = FrameGrid(GroupBoxFilter);
  SetupDescription(AdvancedFilterDescription);
  filter.attach(AdvancedFilterDescription, 0, 0, 2, 1);
  Row(filter, 1, AdvancedFilterNameLabel, FilterName);
  auto* width = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 2);
  FilterWidth.set_width_chars(8);
  FilterWidth.set_activates_default(true);
  width->pack_start(FilterWidth, Gtk::PACK_SHRINK);
  name(SpinButton1Up, "SpinButton1Up");
  name(SpinButton1Down, "SpinButton1Down");
  // Laid out like the dialog's other number fields: minus, then plus.
  SpinButton1Up.set_image_from_icon_name("list-add-symbolic", Gtk::ICON_SIZE_MENU);
  SpinButton1Down.set_image_from_icon_name("list-remove-symbolic", Gtk::ICON_SIZE_MENU);
  for (Gtk::Button* arrow : {&SpinButton1Down, &SpinButton1Up}) {
    // Without focus of their own, the arrows are skipped by the Tab key, and a click on them
    // leaves the focus where it was.
    arrow->set_can_focus(false);
    SpinButton1.pack_start(*arrow, Gtk::PACK_SHRINK);
  }
  SpinButton1.get_style_context()->add_class("linked");
  width->pack_start(SpinButton1, Gtk::PACK_SHRINK);
  Row(filter, 2, AdvancedFilterWidthLabel, *width);
  // Row has just pointed the mnemonic at the box around the entry, which cannot take the focus
  // itself, so it is redirected to the entry. This must stay after the Row call.
  AdvancedFilterWidthLabel.set_mnemonic_widget(FilterWidth);
  AdvancedTab.pack_start(GroupBoxFilter, Gtk::PACK_SHRINK);

  name(GroupBoxLanguage, "GroupBoxLanguage");
  Gtk::Grid& language = FrameGrid(GroupBoxLanguage);
  Row(language, 0, AdvancedLanguageLabel, Language);
  SetupDescription(AdvancedLanguageHintLabel);
  language.attach(AdvancedLanguageHintLabel, 0, 1, 2, 1);
  AdvancedTab.pack_start(GroupBoxLanguage, Gtk::PACK_SHRINK);

  // The service's port is set here so that nobody has to edit the settings
  // file to move it off a privileged port.
  name(GroupBoxService, "GroupBoxService");
  name(ServiceDescription, "ServiceDescription");
  name(HttpPortLabel, "HttpPortLabel");
  // LocalizeOptionsDialog loads no strings for this group, so its texts are set here and later
  // calls leave them alone.
  GroupBoxService.set_label("HTTP-Dienst");
  ServiceDescription.set_text(
      "Port, auf dem der HTTP-Dienst Anfragen annimmt (wirksam nach einem Neustart).");
  HttpPortLabel.set_text("Port");
  Gtk::Grid& service = FrameGrid(GroupBoxService);
  SetupDescription(ServiceDescription);
  service.attach(ServiceDescription, 0, 0, 2, 1);
  SetupSpinEdit(HttpPort);
  Row(service, 1, HttpPortLabel, HttpPort);
  AdvancedTab.pack_start(GroupBoxService, Gtk::PACK_SHRINK);

  PageControl1.append_page(BrowserTab, BrowserTabLabel);
  PageControl1.append_page(ThumbnailsTab, ThumbnailsTabLabel);
  PageControl1.append_page(AdvancedTab, AdvancedTabLabel);

  name(btnOk, "btnOk");
  name(btnApply, "btnApply");
  name(btnCancel, "btnCancel");
  Buttons.set_layout(Gtk::BUTTONBOX_END);
  Buttons.set_spacing(6);
  Buttons.set_border_width(8);
  Buttons.pack_start(btnOk);
  Buttons.pack_start(btnApply);
  Buttons.pack_start(btnCancel);
  // Must come before set_default below, as GTK accepts only a widget that can be the default.
  btnOk.set_can_default(true);

  Gtk::Box* content = get_content_area();
  content->pack_start(PageControl1, Gtk::PACK_EXPAND_WIDGET);
  content->pack_start(Buttons, Gtk::PACK_SHRINK);
  set_default(btnOk);
  content->show_all();

  // Handlers: every edit marks the dialog changed; the lists run theirs only
  // when the user picks an item.
  for (Gtk::SpinButton* spin :
       {&BrowserWidth, &BrowserHeight, &ThumbWidth, &ThumbHeight, &HttpPort}) {
    // Runs for set_text from code as well as for typing, so FormShow has to reset the changed
    // state after filling.
    spin->signal_changed().connect([this] { OnEdited(); });
  }
  for (Gtk::Entry* entry : {&SaveDirectory, &FilterWidth}) {
    entry->signal_changed().connect([this] { OnEdited(); });
  }
  for (Gtk::CheckButton* check : {&SaveSourceImage, &ShowScrollBars, &BrowserFullHeight}) {
    check->signal_toggled().connect([this] { OnEdited(); });
  }
  for (Gtk::ComboBoxText* list : {&BrowserImageType, &ThumbImageType, &AutoName}) {
    list->signal_changed().connect([this] { OnListChanged(&TForm1::OnEdited); });
  }
  FilterName.signal_changed().connect([this] { OnListChanged(&TForm1::FilterNameChange); });
  Language.signal_changed().connect([this] { OnListChanged(&TForm1::FilterNameChange); });
  btnOk.signal_clicked().connect([this] { btnOkClick(); });
  btnApply.signal_clicked().connect([this] { Guard([this] { btnApplyClick(); }); });
  btnCancel.signal_clicked().connect([this] { btnCancelClick(); });
  // The folder browser is a modal dialog of its own.
  btnSaveDirectory.signal_clicked().connect([this, alive = std::weak_ptr<bool>(alive_)] {
    // The call may outlive the dialog. The weak pointer expires together with alive_, and it is
    // checked before anything touches this.
    RunModal([this, alive] {
      if (!alive.expired()) Guard([this] { btnSaveDirectoryClick(); });
    });
  });
  SpinButton1Up.signal_clicked().connect([this] { Guard([this] { SpinButton1UpClick(); }); });
  SpinButton1Down.signal_clicked().connect([this] { Guard([this] { SpinButton1DownClick(); }); });
}

// Runs at construction and again at every FormShow, so the next opening picks up texts that have
// changed meanwhile. The numbers are StringId values: 64917 is OptionsTitle. They do not run on in
// the order of the controls; the height label has 64927 and the width label 64896.
void TForm1::LocalizeOptionsDialog() {
  set_title(LoadStr(64917));
  SetMnemonicLabel(btnOk, LoadStr(64918));
  SetMnemonicLabel(btnApply, LoadStr(64919));
  SetMnemonicLabel(btnCancel, LoadStr(64920));
  // Kept in a member because it serves three times: as the chooser's title, and as the accessible
  // name and tooltip of btnSaveDirectory.
  folderBrowserTitle_ = LoadStr(sid::kFolderBrowserTitle);
  BrowserTabLabel.set_text(LoadStr(64922));
  ThumbnailsTabLabel.set_text(LoadStr(64923));
  AdvancedTabLabel.set_text(LoadStr(64924));
  GroupBoxBrowser.set_label(LoadStr(64925));
  BrowserFormatDescription.set_text(LoadStr(64926));
  BrowserHeightLabel.set_text(LoadStr(64927));
  BrowserWidthLabel.set_text(LoadStr(64896));
  BrowserFormatLabel.set_text(LoadStr(64897));
  SetMnemonicLabel(SaveSourceImage, LoadStr(64898));
  GroupBoxBrowserOptions.set_label(LoadStr(64899));
  BrowserShowScrollbarsDescription.set_text(LoadStr(64900));
  SetMnemonicLabel(ShowScrollBars, LoadStr(64901));
  BrowserShowFullHeightDescription.set_text(LoadStr(64902));
  SetMnemonicLabel(BrowserFullHeight, LoadStr(64903));
  GroupBoxThumbnails.set_label(LoadStr(64904));
  ThumbnailsFormatDescription.set_text(LoadStr(64905));
  ThumbnailsHeightLabel.set_text(LoadStr(64906));
  ThumbnailsWidthLabel.set_text(LoadStr(64907));
  ThumbnailsFormatLabel.set_text(LoadStr(64908));
  ThumbnailsAutonameLabel.set_text(LoadStr(64909));
  GroupBoxSaving.set_label(LoadStr(64910));
  ThumbnailsSavingDirectoryDescription.set_text(LoadStr(64911));
  ThumbnailsSavingDirectoryLabel.set_text(LoadStr(64880));
  GroupBoxFilter.set_label(LoadStr(64881));
  AdvancedFilterDescription.set_text(LoadStr(64882));
  AdvancedFilterNameLabel.set_text(LoadStr(64883));
  AdvancedFilterWidthLabel.set_text(LoadStr(64884));
  GroupBoxLanguage.set_label(LoadStr(64885));
  AdvancedLanguageLabel.set_text(LoadStr(64886));
  AdvancedLanguageHintLabel.set_text(LoadStr(64887));

  // Screen readers find each control by the text a user sees beside it.
  const std::pair<Gtk::Widget*, Gtk::Label*> labelled[] = {
      {&BrowserWidth, &BrowserWidthLabel},      {&BrowserHeight, &BrowserHeightLabel},
      {&BrowserImageType, &BrowserFormatLabel}, {&ThumbWidth, &ThumbnailsWidthLabel},
      {&ThumbHeight, &ThumbnailsHeightLabel},   {&ThumbImageType, &ThumbnailsFormatLabel},
      {&AutoName, &ThumbnailsAutonameLabel},    {&SaveDirectory, &ThumbnailsSavingDirectoryLabel},
      {&FilterName, &AdvancedFilterNameLabel},  {&FilterWidth, &AdvancedFilterWidthLabel},
      {&Language, &AdvancedLanguageLabel},      {&HttpPort, &HttpPortLabel},
  };
  // Copies the labels' current texts, so it has to follow the assignments above.
  for (const auto& [control, label] : labelled) SetAccessibleName(*control, label->get_text());
  SetAccessibleName(btnSaveDirectory, folderBrowserTitle_);
  btnSaveDirectory.set_tooltip_text(folderBrowserTitle_);
  // The step buttons show only an image; their tooltip is the text they are known by.
  const std::string step = FloatToStr(0.1, LocaleDecimalSeparator());
  for (const auto& [button, text] :
       {std::pair{&SpinButton1Up, "+" + step}, std::pair{&SpinButton1Down, "-" + step}}) {
    SetAccessibleName(*button, text);
    button->set_tooltip_text(text);
  }
}

// Fills the dialog before it becomes visible, then waits in run(), a nested main loop, until Close
// sends a response. The response value is not used, since the click handlers have already done the
// work. A null parent leaves the window relation unchanged.
void TForm1::ShowModal(Gtk::Window* parent) {
  FormShow();
  if (parent) set_transient_for(*parent);
  show();
  run();
  hide();
}

void TForm1::FormShow() {
  LocalizeOptionsDialog();
  if (!FOptions) FOptions = std::make_unique<TOptions>(kRegistryKey);
  // Edits that were not applied, for example after Cancel or a failed Apply, stay in the controls
  // and are shown again instead of the stored values.
  if (changed_) return;
  // All values are loaded before the first control is touched, so an exception here leaves the
  // controls as they were.
  const OptionsValues v = LoadOptions(*FOptions, LocaleDecimalSeparator());
  // While this is set, OnListChanged returns at once. Otherwise selecting a list item here could
  // run FilterNameChange, which puts a default width in place of the stored one.
  filling_ = true;
  BrowserHeight.set_text(v.browserHeight);
  BrowserWidth.set_text(v.browserWidth);
  BrowserFullHeight.set_active(v.browserFullHeight);
  ThumbHeight.set_text(v.thumbHeight);
  ThumbWidth.set_text(v.thumbWidth);
  SaveDirectory.set_text(v.saveDirectory);
  SaveSourceImage.set_active(v.saveSourceImage);
  ShowScrollBars.set_active(v.showScrollBars);
  std::vector<std::string> filters;
  for (const auto& row : FilterTable) filters.emplace_back(row.name);
  FillAndSelect(FilterName, filters, v.filterName);
  FilterWidth.set_text(v.filterWidth);
  FillAndSelect(AutoName, kAutoNames, v.autoName);
  FillAndSelect(ThumbImageType, kImageTypes, v.thumbImageType);
  FillAndSelect(BrowserImageType, kImageTypes, v.browserImageType);
  FillAndSelect(Language, OfferedLanguageNames(), v.language);
  HttpPort.set_text(v.httpPort);
  filling_ = false;
  // The handlers of the edits and check boxes do not look at filling_ and have set changed_ during
  // the filling, so it is cleared last.
  SetChanged(false);
}

// Takes the texts exactly as typed, without checking or converting them. A list with no selected
// item gives an empty text.
OptionsValues TForm1::ControlValues() const {
  OptionsValues v;
  v.browserWidth = BrowserWidth.get_text();
  v.browserHeight = BrowserHeight.get_text();
  v.browserImageType = const_cast<Gtk::ComboBoxText&>(BrowserImageType).get_active_text();
  v.browserFullHeight = BrowserFullHeight.get_active();
  v.thumbWidth = ThumbWidth.get_text();
  v.thumbHeight = ThumbHeight.get_text();
  v.thumbImageType = const_cast<Gtk::ComboBoxText&>(ThumbImageType).get_active_text();
  v.saveDirectory = SaveDirectory.get_text();
  v.saveSourceImage = SaveSourceImage.get_active();
  v.showScrollBars = ShowScrollBars.get_active();
  v.filterName = const_cast<Gtk::ComboBoxText&>(FilterName).get_active_text();
  v.filterWidth = FilterWidth.get_text();
  v.autoName = const_cast<Gtk::ComboBoxText&>(AutoName).get_active_text();
  v.language = const_cast<Gtk::ComboBoxText&>(Language).get_active_text();
  v.httpPort = HttpPort.get_text();
  return v;
}

void TForm1::btnApplyClick() {
  // FormShow normally creates the options first; this covers a call before the dialog was ever
  // shown.
  if (!FOptions) FOptions = std::make_unique<TOptions>(kRegistryKey);
  ApplyOptions(*FOptions, ControlValues(), LocaleDecimalSeparator());
  // Reached only when ApplyOptions did not throw. After an error the dialog still counts as
  // changed, and Apply stays enabled for another try.
  SetChanged(false);
}

void TForm1::btnOkClick() {
  // An error of Apply is reported, and the dialog closes all the same.
  Guard([this] {
    // With nothing changed, OK writes nothing and just closes.
    if (changed_) btnApplyClick();
  });
  Close(Gtk::RESPONSE_OK);
}

// Stores nothing, and resets neither the controls nor changed_.
void TForm1::btnCancelClick() { Close(Gtk::RESPONSE_CANCEL); }

void TForm1::Close(int response) {
  // The parameter hides the method of the same name, hence this->. The response goes out before
  // hide(), because hiding a running dialog would end run() without this value.
  this->response(response);
  hide();
}

void TForm1::btnSaveDirectoryClick() {
  if (!chooseFolder_) return;
  // A cancelled chooser leaves the entry alone. A different folder triggers the entry's changed
  // signal and so enables Apply.
  if (auto folder = chooseFolder_(*this, folderBrowserTitle_, SaveDirectory.get_text())) {
    SaveDirectory.set_text(*folder);
  }
}

void TForm1::StepFilterWidth(double delta) {
  const std::string separator = LocaleDecimalSeparator();
  // The qualifier is needed: inside the class the plain name finds this member, not the free
  // function that computes the new text.
  FilterWidth.set_text(vistrel::StepFilterWidth(FilterWidth.get_text(), delta, separator));
}

void TForm1::SpinButton1UpClick() { StepFilterWidth(0.1); }
void TForm1::SpinButton1DownClick() { StepFilterWidth(-0.1); }

void TForm1::FilterNameChange() {
  SetChanged(true);
  const std::string name = FilterName.get_active_text();
  // A filter without a default width keeps the width now in the edit.
  if (auto width = DefaultFilterWidthText(name, LocaleDecimalSeparator())) {
    FilterWidth.set_text(*width);
  }
}

// Changes the flag and the Apply button together, so that the button is enabled exactly when there
// is something to apply.
void TForm1::SetChanged(bool changed) {
  changed_ = changed;
  btnApply.set_sensitive(changed);
}

void TForm1::OnEdited() { SetChanged(true); }

// Common entry of all the lists: it drops signals caused by FormShow and runs the given member
// function under Guard.
void TForm1::OnListChanged(void (TForm1::*handler)()) {
  if (filling_) return;
  Guard([this, handler] { (this->*handler)(); });
}

}  // namespace vistrel

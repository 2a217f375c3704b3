/*
 * Builds the main window and connects its widgets to the shared commands, the browser, the capture
 * service, the batch and the HTTP service. The constructor lays out the parts and installs the
 * handlers; Start then restores the stored state and sets the startup timer going, and the delete
 * handler saves that state and stops the services. Menu, toolbar and task pane trigger the same
 * Command objects, so the enabled and checked state lives there and not in the widgets. The
 * services are held by reference and must outlive the window, which unhooks itself from them when
 * destroyed.
 */
#include "app/MainWindow.h"

#include <glibmm/convert.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/menu.h>
#include <gtkmm/separatormenuitem.h>
#include <gtkmm/separatortoolitem.h>
#include <gtkmm/togglebutton.h>
#include <gtkmm/toggletoolbutton.h>

#include <functional>

#include "app/AccessibleNames.h"
#include "app/CaptureTexts.h"
#include "app/CommandBinding.h"
#include "app/CommandSet.h"
#include "app/Mnemonics.h"
#include "app/StringTable.h"
#include "app/WidgetNames.h"
#include "base/Error.h"
#include "base/ErrorGuard.h"
#include "base/Log.h"
#include "server/HttpService.h"
#include "settings/Settings.h"
#include "snapshot/CaptureService.h"
#include "snapshot/SnapshotEngine.h"

namespace vistrel {

namespace names = widget_names::main_window;

namespace {

// The settings section of the window's state. Start reads and SaveStateAndStop writes the same
// keys in it, so a key renamed in one place must be renamed in the other.
constexpr const char* kState = "State";

// The widget name is the key by which ApplyFormTexts finds a widget. Texts addressed to the old
// name no longer reach a widget that is renamed.
void Name(Gtk::Widget& widget, const char* name) { widget.set_name(name); }

}  // namespace

MainWindow::MainWindow(const Localization& localization, CommandSet& commands, Settings& settings,
                       BrowserEngine& browser, CaptureService& service, SnapshotEngine& snapshots,
                       HttpService& httpService, unsigned timerSpeedup)
    : localization_(localization),
      commands_(commands),
      settings_(settings),
      browser_(browser),
      service_(service),
      snapshots_(snapshots),
      httpService_(httpService),
      shortcuts_(*this, commands),
      addressBarTimer_(500, true, timerSpeedup),
      gallery_([this](const std::string& file) { OpenOnDesktop(file); }),
      batchProgress_(
          localization, batchList_,
          [this](const std::string& text) { SetStatusText(StatusPanel::Text, text); },
          [this](const BatchLine& line) {
            // The timeout is read when the problem is worded, so the text shows the setting of
            // that moment, even if it was changed after the capture began.
            return CaptureProblemText(localization_, line.outcome,
                                      static_cast<unsigned>(settings_.GetLoadTimeout()));
          }),
      batch_(service.queue(), batchProgress_) {
  service_.setView(this);
  set_title("Vistrel");
  set_default_size(kDefaultWidth, kDefaultHeight);
  Name(*this, names::kWindow);
  add(root_);
  // The order of the Build calls is the order on screen, since each part is packed into root_ from
  // the top: menu, toolbar, address row, the middle with task pane and pages, log panel. Only the
  // status bar is packed from the bottom.
  BuildMenu();
  BuildToolbar();
  BuildAddressRow();
  root_.pack_start(addressRow_, Gtk::PACK_SHRINK);
  BuildTaskPane();
  BuildPages();
  middle_.pack_start(taskScroll_, Gtk::PACK_SHRINK);
  middle_.pack_start(pages_, Gtk::PACK_EXPAND_WIDGET);
  root_.pack_start(middle_, Gtk::PACK_EXPAND_WIDGET);
  BuildLogPanel();
  BuildStatusBar();
  root_.show_all();
  // show_all has just made every widget below root_ visible, so the parts that start out hidden
  // have to be hidden after it.
  logPanel_.hide();
  progressBar_.hide();

  commands_.XPShowBrowser.setOnExecute([this] { ShowBrowserView(); });
  commands_.ShowBrowser.setOnExecute([this] { ShowBrowserView(); });
  commands_.XPShowBatch.setOnExecute([this] { ShowBatchView(); });
  commands_.ShowBatch.setOnExecute([this] { ShowBatchView(); });
  commands_.XPToggleLogr.setOnExecute([this] { ToggleLogPanel(); });
  commands_.FileExit.setOnExecute([this] { close(); });
  commands_.XPCreateSnapshot.setOnExecute([this] { service_.queue().CaptureNow(); });
  commands_.XPCreateSnapshots.setOnExecute([this] { StartBatch(); });
  commands_.XPStopBatch.setOnExecute([this] { batch_.Stop(); });
  // There is nothing to stop yet. StartBatch enables the command and the ended handler below
  // disables it again.
  commands_.XPStopBatch.setEnabled(false);
  commands_.XPOpenOutputFolder.setOnExecute([this] { OpenOutputFolder(); });
  batchProgress_.lineEnded = [this](const BatchLine& line) {
    // Only lines that were really attempted get a place in the gallery; a line with any other mark
    // is passed over. The tooltip is taken from the mark of the line's row in the batch list.
    if (line.mark == BatchMark::Captured || line.mark == BatchMark::Failed) {
      gallery_.Add(line, batchProgress_.RowMark(line.row).tooltip);
    }
  };
  batchProgress_.ended = [this](const BatchCounts&) {
    commands_.XPStopBatch.setEnabled(false);
    commands_.XPCreateSnapshots.setEnabled(true);
    // Comes last because it reads the enabled state of the commands set just above.
    UpdateFirstRunItem();
  };
  // The first item of the run bar stands for one of these two commands, depending on the view. A
  // change of either one re-evaluates the item, and UpdateFirstRunItem picks the command that
  // counts.
  for (Command* command : {&commands_.XPCreateSnapshot, &commands_.XPCreateSnapshots}) {
    command->addListener([this] { UpdateFirstRunItem(); });
  }
  ConnectNavigation();

  snapshots_.setStatusView(
      [this](const std::string& text) { SetStatusText(StatusPanel::Text, text); },
      [this] { queue_draw(); });
  // The text is looked up at each save and not once here, so the message follows the
  // Localization's current language.
  snapshots_.setSavedListener([this](const std::string& file) {
    SetStatusText(StatusPanel::Text,
                  FormatMessage(localization_.Text(StringId::SnapshotSaved), file));
  });

  // In GTK a handler that returns true keeps the window open, and false lets the closing go on.
  // mayClose_ is asked first, because SaveStateAndStop ends the services and cannot be taken back;
  // without a mayClose_, or after CloseUnasked, nobody is asked.
  signal_delete_event().connect([this](GdkEventAny*) {
    bool mayClose = true;
    if (mayClose_ && !closeUnasked_) Guard([&] { mayClose = mayClose_(); });
    if (!mayClose) return true;
    Guard([this] { SaveStateAndStop(); });
    return false;
  });
  // Has to follow the Build calls, as it copies the texts and tooltips they have set.
  NameForAccessibility();
}

MainWindow::~MainWindow() {
  // The service and the engine outlive the window: neither may call it.
  service_.setView(nullptr);
  snapshots_.setStatusView(nullptr, nullptr);
  snapshots_.setSavedListener(nullptr);
  // The browser outlives the window: its view must not be destroyed with the
  // page that holds it.
  if (browser_.widget().get_parent() == &browserPage_) browserPage_.remove(browser_.widget());
}

// Takes the names from the texts the widgets show at the time of the call. When headers or
// tooltips change later, it has to run again to bring the names in line; Start does so once more.
void MainWindow::NameForAccessibility() {
  // Screen readers find each control by the text a user sees on or beside it.
  for (const auto& [bar, header] : taskBarHeaders_) SetAccessibleName(*bar, header->get_text());
  std::string batch = batchLabel_.get_text();
  // A colon that ends the caption is not part of the name: a label "Addresses:" names the list
  // "Addresses". The check for empty comes first because back() on an empty string is undefined.
  if (!batch.empty() && batch.back() == ':') batch.pop_back();
  SetAccessibleName(batchList_, batch);
  for (Gtk::ToolButton* nav :
       {&backButton_, &forwardButton_, &reloadButton_, &stopButton_, &homeButton_, &goButton_}) {
    SetToolButtonName(*nav, nav->get_tooltip_text());
  }
  SetAccessibleName(addressBar_, addressBar_.get_tooltip_text());
  // The entry inside the combo box is a widget of its own and takes the keyboard focus, so it
  // needs the name as well. get_entry gives null for a combo box without an entry.
  if (Gtk::Entry* entry = addressBar_.get_entry()) {
    SetAccessibleName(*entry, addressBar_.get_tooltip_text());
  }
  SetAccessibleName(logCloseButton_, logCloseButton_.get_tooltip_text());
}

// ---- layout ----------------------------------------------------------------

void MainWindow::BuildMenu() {
  Name(menuBar_, names::kMenuBar);
  // Used only while the menus are built: it refers to the caption and hint in the command set and
  // does not own the commands it lists.
  struct Entry {
    const ComponentText& text;
    std::vector<Command*> items;  // nullptr is a separator
  };
  const std::vector<Entry> menus = {
      {commands_.MenuFile,
       {&commands_.FileNew, &commands_.FileOpen, &commands_.FileSave, &commands_.FileSaveAs,
        nullptr, &commands_.FileExit}},
      {commands_.MenuEdit, {&commands_.EditCut, &commands_.EditCopy, &commands_.EditPaste}},
      {commands_.MenuExtra,
       {&commands_.ShowOptions, nullptr, &commands_.XPStopBatch, &commands_.XPOpenOutputFolder}},
      {commands_.MenuHelp, {&commands_.HelpAbout}},
  };
  const HintSink hints = [this](const std::string& text) {
    SetStatusText(StatusPanel::Text, text);
  };
  for (const auto& menu : menus) {
    auto* top = Gtk::make_managed<Gtk::MenuItem>(MnemonicCaption(menu.text.caption), true);
    // The handler keeps its own copy of the hint, because menus is local and gone by the time an
    // item is selected. A hint changed later in the command set does not reach this handler.
    top->signal_select().connect(
        [this, hint = menu.text.hint] { SetStatusText(StatusPanel::Text, hint); });
    auto* sub = Gtk::make_managed<Gtk::Menu>();
    // No item is a check item; the pictures stand at the left edge.
    sub->set_reserve_toggle_size(false);
    top->set_submenu(*sub);
    for (Command* command : menu.items) {
      if (!command) {
        sub->append(*Gtk::make_managed<Gtk::SeparatorMenuItem>());
        continue;
      }
      auto* item = Gtk::make_managed<Gtk::MenuItem>();
      // The item takes its command's name, as the toolbar and task pane buttons do. One name can
      // therefore stand for several widgets, and ApplyFormTexts changes all of them that it finds.
      item->set_name(command->name());
      BindMenuItem(*item, *command, hints);
      sub->append(*item);
    }
    menuBar_.append(*top);
  }
  root_.pack_start(menuBar_, Gtk::PACK_SHRINK);
}

void MainWindow::BuildToolbar() {
  Name(toolbar_, names::kToolbar);
  toolbar_.set_toolbar_style(Gtk::TOOLBAR_ICONS);
  toolbar_.set_size_request(-1, 26);
  const HintSink hints = [this](const std::string& text) {
    SetStatusText(StatusPanel::Text, text);
  };
  auto button = [&](Command& command) {
    auto* b = Gtk::make_managed<Gtk::ToolButton>();
    b->set_name(command.name());
    BindToolButton(*b, command, hints);
    toolbar_.append(*b);
  };
  // For commands with a checked state. The button shows that state, so a view switched from the
  // menu or the task pane is reflected here too.
  auto toggle = [&](Command& command) {
    auto* b = Gtk::make_managed<Gtk::ToggleToolButton>();
    b->set_name(command.name());
    BindToggleToolButton(*b, command, hints);
    toolbar_.append(*b);
  };
  auto separator = [&] { toolbar_.append(*Gtk::make_managed<Gtk::SeparatorToolItem>()); };
  button(commands_.XPFileNew);
  button(commands_.XPFileOpen);
  button(commands_.XPFileSave);
  separator();
  button(commands_.XPEditCut);
  button(commands_.XPEditCopy);
  button(commands_.XPEditPaste);
  separator();
  toggle(commands_.XPShowBrowser);
  toggle(commands_.XPShowBatch);
  toggle(commands_.XPToggleLogr);
  separator();
  button(commands_.XPShowOptions);
  button(commands_.XPOpenOutputFolder);
  button(commands_.XPStopBatch);
  button(commands_.XPCreateSnapshot);
  root_.pack_start(toolbar_, Gtk::PACK_SHRINK);
}

void MainWindow::BuildAddressRow() {
  Name(addressRow_, names::kAddressRow);
  addressRow_.set_size_request(-1, 30);
  struct Nav {
    Gtk::ToolButton* button;
    const char* name;
    const char* icon;
    bool enabled;
    const char* hint;
  };
  // Only Home can be used from the start. The other buttons depend on a page being there or
  // loading, so they begin disabled.
  const Nav navs[] = {{&backButton_, names::kBack, "go-previous", false, "Zurück"},
                      {&forwardButton_, names::kForward, "go-next", false, "Vorwärts"},
                      {&reloadButton_, names::kReload, "view-refresh", false, "Neu laden"},
                      {&stopButton_, names::kStop, "process-stop", false, "Abbrechen"},
                      {&homeButton_, names::kHome, "go-home", true, "Startseite"}};
  for (const auto& nav : navs) {
    Name(*nav.button, nav.name);
    nav.button->set_icon_name(nav.icon);
    nav.button->set_sensitive(nav.enabled);
    // Gtk::ToolItem has a set_tooltip_text of its own that puts the tip on the item's child. The
    // qualified call puts it on the button itself, where NameForAccessibility reads it back.
    nav.button->Gtk::Widget::set_tooltip_text(nav.hint);
    addressRow_.pack_start(*nav.button, Gtk::PACK_SHRINK);
  }
  Name(addressBar_, names::kAddressBar);
  addressRow_.pack_start(addressBar_, Gtk::PACK_EXPAND_WIDGET);
  addressBar_.set_tooltip_text("Adresse");
  Name(goButton_, names::kGo);
  goButton_.set_icon_name("go-jump");
  goButton_.Gtk::Widget::set_tooltip_text("Gehe zu");
  addressRow_.pack_start(goButton_, Gtk::PACK_SHRINK);
  Name(snapshotButton_, names::kSnapshot);
  BindToolButton(snapshotButton_, commands_.XPCreateSnapshot,
                 [this](const std::string& text) { SetStatusText(StatusPanel::Text, text); });
  addressRow_.pack_start(snapshotButton_, Gtk::PACK_SHRINK);
}

// Adds a bold header and an empty box below it to the task pane and returns the box for the caller
// to fill. The label gets name, the box gets title as its widget name. Both are managed by the
// pane; the pair is also kept in taskBarHeaders_, so that NameForAccessibility can name the box
// after its header.
Gtk::Box& MainWindow::AddTaskBar(const std::string& name, const std::string& title) {
  auto* header = Gtk::make_managed<Gtk::Label>(title);
  header->set_name(name);
  // Bold through the style, so that a language module's text stays bold.
  auto css = Gtk::CssProvider::create();
  css->load_from_data("label { font-weight: bold; }");
  header->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  header->set_xalign(0);
  // Has to be worked out before the header is packed: the pane is empty only then, which gives the
  // first header a margin of 0 and each later one 10.
  header->set_margin_top(taskPane_.get_children().empty() ? 0 : 10);
  taskPane_.pack_start(*header, Gtk::PACK_SHRINK);
  auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  bar->set_name(title);
  taskPane_.pack_start(*bar, Gtk::PACK_SHRINK);
  taskBarHeaders_.push_back({bar, header});
  return *bar;
}

// Creates a button for the command, binds it and appends it to the bar. For a plain item the click
// is left to the caller, which is why the button is returned: the first run item changes its
// target with the view, the others keep one command.
Gtk::Button& MainWindow::AddTaskItem(Gtk::Box& bar, Command& command, ItemKind kind) {
  const HintSink hints = [this](const std::string& text) {
    SetStatusText(StatusPanel::Text, text);
  };
  Gtk::Button* button = nullptr;
  if (kind == ItemKind::Toggle) {
    auto* toggle = Gtk::make_managed<Gtk::ToggleButton>();
    BindTaskToggle(*toggle, command, hints);
    button = toggle;
  } else {
    button = Gtk::make_managed<Gtk::Button>();
    BindTaskItem(*button, command, hints);
  }
  button->set_name(command.name());
  // Closer together than standalone buttons, so the pane fits beside the
  // open log panel.
  button->get_style_context()->add_provider(taskItemStyle_,
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // Items line up on the left like a list. The button rebuilds its image and
  // label whenever the caption changes, so the alignment goes on the button.
  g_object_set(button->gobj(), "xalign", 0.0f, nullptr);
  bar.pack_start(*button, Gtk::PACK_SHRINK);
  return *button;
}

void MainWindow::BuildTaskPane() {
  // Must exist before the first AddTaskItem, which attaches this one provider to each button it
  // makes.
  taskItemStyle_ = Gtk::CssProvider::create();
  taskItemStyle_->load_from_data("button { padding-top: 1px; padding-bottom: 1px; }");
  Name(taskScroll_, names::kTaskScroll);
  taskScroll_.set_size_request(248, -1);
  // Without horizontal scrolling the pane asks for the full width of its content, so the 248 above
  // is a lower limit and long captions widen it. Vertically a scroll bar appears when the items do
  // not fit.
  taskScroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  taskPane_.set_margin_start(10);
  taskPane_.set_margin_end(10);
  taskPane_.set_margin_top(10);
  taskPane_.set_margin_bottom(10);
  taskScroll_.add(taskPane_);

  // The handler refers to the command and does not copy it, so the command must live as long as
  // the button can be clicked.
  auto plain = [](Command& command) { return [&command] { command.Execute(); }; };
  // The items of checked commands execute them through their toggle.
  Gtk::Box& view = AddTaskBar(names::kViewBar, "Ansicht");
  for (Command* c : {&commands_.XPShowBrowser, &commands_.XPShowBatch, &commands_.XPToggleLogr}) {
    AddTaskItem(view, *c, ItemKind::Toggle);
  }
  Gtk::Box& run = AddTaskBar(names::kRunBar, "Ausführen");
  // The snapshot item has to stay first: SwitchView and UpdateFirstRunItem reach it as
  // runBarItems_.front(). The second value says in which views an item is shown.
  const std::pair<Command*, TaskItemViews> runItems[] = {
      {&commands_.XPCreateSnapshot, TaskItemViews::Both},
      {&commands_.XPFileOpen, TaskItemViews::BatchOnly},
      {&commands_.XPFileSave, TaskItemViews::BatchOnly},
      {&commands_.XPFileNew, TaskItemViews::BatchOnly}};
  for (const auto& [command, views] : runItems) {
    Gtk::Button& button = AddTaskItem(run, *command);
    // The first item's click follows the view (SwitchView connects it).
    if (!runBarItems_.empty()) button.signal_clicked().connect(plain(*command));
    runBarItems_.push_back({&button, command, views});
  }
  Gtk::Box& settings = AddTaskBar(names::kSettingsBar, "Einstellungen");
  AddTaskItem(settings, commands_.XPToggleClipboardMonitor, ItemKind::Toggle);
  AddTaskItem(settings, commands_.XPShowOptions)
      .signal_clicked()
      .connect(plain(commands_.XPShowOptions));
}

void MainWindow::BuildPages() {
  Name(pages_, names::kPages);
  Name(browserPage_, names::kBrowserPage);
  Name(batchPage_, names::kBatchPage);
  browser_.widget().set_name(names::kBrowser);
  // The browser owns this widget and the page only shows it, which is why the destructor takes it
  // out again.
  browserPage_.pack_start(browser_.widget(), Gtk::PACK_EXPAND_WIDGET);

  Name(batchLabel_, names::kBatchLabel);
  batchLabel_.set_xalign(0);
  batchPage_.pack_start(batchLabel_, Gtk::PACK_SHRINK);
  Name(batchList_, names::kBatchList);
  batchList_.set_monospace(true);
  batchList_.set_wrap_mode(Gtk::WRAP_NONE);
  batchScroll_.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_ALWAYS);
  batchScroll_.add(batchList_);
  batchPage_.pack_start(batchScroll_, Gtk::PACK_EXPAND_WIDGET);
  batchProgress_.progressRow().set_margin_top(4);
  batchProgress_.progressRow().set_margin_bottom(4);
  batchPage_.pack_start(batchProgress_.progressRow(), Gtk::PACK_SHRINK);
  galleryLabel_.set_name("GalleryLabel");
  galleryLabel_.set_text(localization_.Text(StringId::BatchGalleryTitle));
  galleryLabel_.set_xalign(0);
  batchPage_.pack_start(galleryLabel_, Gtk::PACK_SHRINK);
  gallery_.widget().set_size_request(-1, 190);
  batchPage_.pack_start(gallery_.widget(), Gtk::PACK_SHRINK);

  // The names given here are more than labels: SwitchView selects a page by them, activePageName
  // returns them, and they are stored as "ActivePage". Other names would no longer match a state
  // that was already saved.
  pages_.add(browserPage_, names::kBrowserPage);
  pages_.add(batchPage_, names::kBatchPage);
  pages_.set_visible_child(browserPage_);
}

void MainWindow::BuildLogPanel() {
  Name(logPanel_, names::kLogPanel);
  logPanel_.set_size_request(-1, 299);
  logStrip_.set_size_request(28, -1);
  Name(logCloseButton_, names::kLogClose);
  logCloseButton_.set_image_from_icon_name("window-close", Gtk::ICON_SIZE_MENU);
  logCloseButton_.set_relief(Gtk::RELIEF_NONE);
  logCloseButton_.set_tooltip_text(localization_.Text(StringId::CloseLog));
  SetAccessibleName(logView_, "Logfenster");
  // Goes through the command instead of hiding the panel directly, so that the checked state and
  // caption of the other log toggles follow.
  logCloseButton_.signal_clicked().connect([this] { commands_.XPToggleLogr.Execute(); });
  logStrip_.pack_start(logCloseButton_, Gtk::PACK_SHRINK);
  logPanel_.pack_start(logStrip_, Gtk::PACK_SHRINK);

  Name(logView_, names::kLogView);
  logView_.set_editable(false);
  logView_.set_wrap_mode(Gtk::WRAP_NONE);
  logView_.set_monospace(true);
  // Lime on black, as a console.
  auto css = Gtk::CssProvider::create();
  // A text view draws its text in a CSS node of its own, so the colours are set for the view and
  // for the text inside it.
  css->load_from_data("textview, textview text { background-color: black; color: lime; }");
  logView_.get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  logScroll_.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_ALWAYS);
  logScroll_.add(logView_);
  logPanel_.pack_start(logScroll_, Gtk::PACK_EXPAND_WIDGET);
  root_.pack_start(logPanel_, Gtk::PACK_SHRINK);
}

void MainWindow::BuildStatusBar() {
  Name(statusBar_, names::kStatusBar);
  statusBar_.set_size_request(-1, 19);
  Name(statusText_, names::kStatusPanel0);
  statusText_.set_text("Status:");
  // Each panel keeps its width: a long text is cut short, never widens it.
  for (const auto& [panel, width] : {std::pair{&statusText_, 250}, std::pair{&progressText_, 100},
                                     std::pair{&statusExtra_, 50}}) {
    panel->set_size_request(width, -1);
    panel->set_xalign(0);
    panel->set_ellipsize(Pango::ELLIPSIZE_END);
    // Ellipsizing lowers only the minimum width; the natural width would still follow the text.
    // Capping it at one character leaves the width to the size request.
    panel->set_max_width_chars(1);
  }
  progressText_.set_text(" ");
  progressPanel_.set_size_request(100, -1);
  // The text is the overlay's main child and the progress bar is laid over it, so showing or
  // hiding the bar does not move the panels beside it.
  progressPanel_.add(progressText_);
  // The progress bar lies over panel 1, 15 px short of its right edge.
  Name(progressBar_, names::kProgressBar);
  progressBar_.set_margin_end(15);
  progressBar_.set_valign(Gtk::ALIGN_CENTER);
  progressPanel_.add_overlay(progressBar_);
  statusBar_.pack_start(statusText_, Gtk::PACK_SHRINK);
  statusBar_.pack_start(progressPanel_, Gtk::PACK_SHRINK);
  statusBar_.pack_start(statusExtra_, Gtk::PACK_SHRINK);
  // Packed from the end, so it stays at the bottom edge below the log panel.
  root_.pack_end(statusBar_, Gtk::PACK_SHRINK);
}

// ---- creation and close ----------------------------------------------------

void MainWindow::Start() {
  NameForAccessibility();

  int left = 0;
  int top = 0;
  // The current position serves as the default, so without stored values the window stays where it
  // is.
  get_position(left, top);
  move(settings_.ReadInteger(kState, "left", left), settings_.ReadInteger(kState, "top", top));
  resize(settings_.ReadInteger(kState, "width", kDefaultWidth),
         settings_.ReadInteger(kState, "height", kDefaultHeight));

  // With nothing stored the browser page is chosen. The page is opened through its command, so
  // SwitchView also sets up the run bar, address row and checked state.
  const std::string page = settings_.ReadString(kState, "ActivePage", names::kBrowserPage);
  if (page == names::kBatchPage) commands_.ShowBatch.Execute();
  if (page == names::kBrowserPage) commands_.ShowBrowser.Execute();

  // A stored toggle is restored by executing its command, so caption,
  // checked state and effect come out as after a click.
  commands_.XPToggleClipboardMonitor.setChecked(
      !settings_.ReadBool(kState, "ClipboardMonitor", true));
  commands_.XPToggleClipboardMonitor.Execute();
  // Executing flips the state, so the opposite of the stored value is set first. With
  // "LogWindowVisible" stored as true, checked becomes false here and ToggleLogPanel turns it to
  // true and shows the panel.
  commands_.XPToggleLogr.setChecked(!settings_.ReadBool(kState, "LogWindowVisible", false));
  commands_.XPToggleLogr.Execute();

  commands_.FileNew.Execute();
  service_.Reset();
  // Enabled last, so that whatever the timer starts finds the state restored and the service
  // reset.
  commands_.startupTimer().setEnabled(true);
}

void MainWindow::CloseUnasked() {
  // Kept in a member because close only requests the closing: the delete handler reads the flag
  // when the event arrives, and then skips mayClose_.
  closeUnasked_ = true;
  close();
}

// True while the window closes, a capture is working or HTTP requests are in line. closing_ is
// tested first, so once SaveStateAndStop has begun the answer no longer depends on the two
// services.
bool MainWindow::Unattended() const {
  return closing_ || service_.Working() || httpService_.requestsInLine() > 0;
}

void MainWindow::SaveStateAndStop() {
  // Set before anything else, so that an error raised while the services stop already finds
  // Unattended true.
  closing_ = true;
  // Nothing may touch the queue or the images once they are released.
  commands_.startupTimer().setEnabled(false);
  service_.Stop();
  addressBarTimer_.setEnabled(false);
  httpService_.Stop();
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  get_position(left, top);
  get_size(width, height);
  // A closing window must close: a state that cannot be written is logged,
  // never asked about, and each value is tried on its own.
  std::string failure;
  // Runs one write and keeps only the first failure. If "left" and "top" both fail, the message of
  // "left" is logged and "width" is still tried.
  const auto write = [&failure](const std::function<void()>& value) {
    try {
      value();
    } catch (const std::exception& error) {
      if (failure.empty()) failure = error.what();
    }
  };
  write([&] { settings_.WriteInteger(kState, "left", left); });
  write([&] { settings_.WriteInteger(kState, "top", top); });
  write([&] { settings_.WriteInteger(kState, "width", width); });
  write([&] { settings_.WriteInteger(kState, "height", height); });
  // Stores the page's name, which Start compares with the same constants.
  write([&] { settings_.WriteString(kState, "ActivePage", activePageName()); });
  write([&] {
    settings_.WriteBool(kState, "ClipboardMonitor", commands_.XPToggleClipboardMonitor.checked());
  });
  write([&] { settings_.WriteBool(kState, "LogWindowVisible", logPanel_.get_visible()); });
  if (!failure.empty()) Log("Fensterzustand nicht gespeichert: " + failure, 1);
  // Follows the Stop calls above, so that no capture is still using the queue or the images when
  // they are emptied.
  service_.queue().Clear();
  service_.EmptyImages();
}

// ---- views -----------------------------------------------------------------

std::string MainWindow::activePageName() const { return pages_.get_visible_child_name(); }

// Brings everything that depends on the view into line: the run bar's items, the checked command,
// the visible page, the address row, and the target of the first run item. Calling it again for
// the current view is harmless, as each step sets a state and toggles none.
void MainWindow::SwitchView(bool browser) {
  for (auto& item : runBarItems_) {
    switch (item.views) {
      case TaskItemViews::BatchOnly:
        item.button->set_visible(!browser);
        break;
      case TaskItemViews::BrowserOnly:
        item.button->set_visible(browser);
        break;
      case TaskItemViews::Both:
        item.button->set_visible(true);
        break;
      case TaskItemViews::Neither:
        item.button->set_visible(false);
        break;
    }
  }
  (browser ? commands_.XPShowBrowser : commands_.XPShowBatch).setChecked(true);
  // Must come before UpdateFirstRunItem, which asks the visible page which command counts.
  pages_.set_visible_child(browser ? names::kBrowserPage : names::kBatchPage);
  addressRow_.set_visible(browser);
  if (!runBarItems_.empty()) {
    Command& target = browser ? commands_.XPCreateSnapshot : commands_.XPCreateSnapshots;
    // The old connection has to go first. Otherwise, after a change from browser to batch, one
    // click would execute both the single snapshot and the batch.
    firstRunItemClick_.disconnect();
    firstRunItemClick_ =
        runBarItems_.front().button->signal_clicked().connect([&target] { target.Execute(); });
  }
  UpdateFirstRunItem();
}

void MainWindow::UpdateFirstRunItem() {
  if (runBarItems_.empty()) return;
  // Any page other than the batch page counts as the browser view.
  const bool browser = activePageName() != names::kBatchPage;
  Command& target = browser ? commands_.XPCreateSnapshot : commands_.XPCreateSnapshots;
  runBarItems_.front().button->set_sensitive(target.enabled());
}

void MainWindow::StartBatch() {
  // A second press says that a batch runs; it neither asks nor restarts.
  if (!batch_.Start()) {
    SetStatusText(StatusPanel::Text, localization_.Text(StringId::BatchRunning));
    return;
  }
  // The state is asked for and not assumed: if the batch is already over when Start returns, the
  // stop command stays disabled.
  commands_.XPStopBatch.setEnabled(batch_.running());
}

void MainWindow::OpenOutputFolder() {
  const std::string folder = settings_.GetSaveDirectory();
  // A folder nothing was written to yet is made, as a capture would.
  g_mkdir_with_parents(folder.c_str(), 0755);
  OpenOnDesktop(folder);
}

// Opens a file or folder with the desktop's default program; the gallery uses it for its pictures
// and OpenOutputFolder for the folder. The path must be absolute, as filename_to_uri throws for a
// relative one. A refusal by the desktop leaves as an Error that names path and reason.
void MainWindow::OpenOnDesktop(const std::string& path) {
  GError* error = nullptr;
  const std::string uri = Glib::filename_to_uri(path);
  if (!gtk_show_uri_on_window(gobj(), uri.c_str(), GDK_CURRENT_TIME, &error)) {
    // Copied before g_clear_error frees the message it comes from. A failure without error details
    // gives an empty reason.
    const std::string reason = error ? error->message : "";
    g_clear_error(&error);
    throw Error(FormatArguments(localization_.Text(StringId::FolderUnopenable), {path, reason}));
  }
}

void MainWindow::ShowBrowserView() { SwitchView(true); }
void MainWindow::ShowBatchView() { SwitchView(false); }

void MainWindow::ToggleLogPanel() {
  Command& toggle = commands_.XPToggleLogr;
  // The state is flipped first, and caption and visibility are then derived from the new value.
  // Once checked, the caption offers to close the log; unchecked, it is the tool's normal one.
  toggle.setChecked(!toggle.checked());
  toggle.setCaption(
      localization_.Text(toggle.checked() ? StringId::CloseLog : StringId::ToolToggleLog));
  logPanel_.set_visible(toggle.checked());
}

// ---- log and status ----------------------------------------------------------

void MainWindow::AppendLogLine(const std::string& line) {
  auto buffer = logView_.get_buffer();
  buffer->insert(buffer->end(), Glib::ustring(line) + "\n");
  // Scrolling to a mark works even before the new line has been laid out, when a position's height
  // is still an estimate. The mark is deleted afterwards, or each logged line would leave one in
  // the buffer.
  auto end = buffer->create_mark(buffer->end());
  logView_.scroll_to(end);
  buffer->delete_mark(end);
}

namespace {

// A template so that the same choice serves both constant and changeable labels: statusText and
// statusPanel pass const labels, SetStatusText does not.
template <typename Label>
Label& PanelLabel(StatusPanel panel, Label& text, Label& progress, Label& extra) {
  switch (panel) {
    case StatusPanel::Text:
      return text;
    case StatusPanel::Progress:
      return progress;
    case StatusPanel::Extra:
      break;
  }
  // Serves Extra and any value outside the enumeration, so a reference is returned on every path.
  return extra;
}

}  // namespace

void MainWindow::SetStatusText(StatusPanel panel, const std::string& text) {
  PanelLabel(panel, statusText_, progressText_, statusExtra_).set_text(text);
}

std::string MainWindow::statusText(StatusPanel panel) const {
  return PanelLabel(panel, statusText_, progressText_, statusExtra_).get_text();
}

const Gtk::Widget& MainWindow::statusPanel(StatusPanel panel) const {
  // For the progress panel this is the overlay that holds both text and bar, not the label alone
  // as in the other panels.
  if (panel == StatusPanel::Progress) return progressPanel_;
  return PanelLabel(panel, statusText_, progressText_, statusExtra_);
}

Gtk::ToolButton& MainWindow::navigationButton(NavigationButton button) {
  switch (button) {
    case NavigationButton::Back:
      return backButton_;
    case NavigationButton::Forward:
      return forwardButton_;
    case NavigationButton::Reload:
      return reloadButton_;
    case NavigationButton::Stop:
      return stopButton_;
    case NavigationButton::Home:
      return homeButton_;
    case NavigationButton::Go:
      break;
  }
  // Go leaves the switch and ends here, which also gives the function a result for a value without
  // a case.
  return goButton_;
}

}  // namespace vistrel

/*
 * Builds the main window and drives its two views, log panel, status bar and saved state. The
 * constructor lays out the widgets, gives commands their handlers and hands the snapshot code
 * access to the browser, options and images. FormCreate then loads the language and restores the
 * saved state; it has to run before FormClose, which writes through FOptions. Menu, toolbar and
 * task pane are bound to the module's Command objects, so the view commands end in SwitchView
 * wherever they are clicked. Hints and messages reach the status bar through SetStatusPanel.
 */
#include "app/TVistrelWnd.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/menu.h>
#include <gtkmm/separatormenuitem.h>

#include "app/CommandBinding.h"
#include "app/FormTexts.h"
#include "app/StringTable.h"
#include "app/TModule.h"
#include "base/ErrorGuard.h"
#include "browser/BrowserEngine.h"
#include "snapshot/TVistrel.h"

namespace vistrel {

TVistrelWnd* VistrelWnd = nullptr;

namespace {

// The settings section that FormClose writes and FormCreate reads; the key names in those two
// methods have to match as well.
constexpr const char* kState = "State";

void Name(Gtk::Widget& widget, const char* name) { widget.set_name(name); }

}  // namespace

// Inside this class Module is the reference member, which hides the global pointer of the same
// name. Handlers set here capture this, so the commands must not be executed after the window is
// gone.
TVistrelWnd::TVistrelWnd(TModule& module) : Module(module) {
  set_title("Vistrel");
  set_default_size(680, 490);
  Name(*this, "VistrelWnd");
  // The order of the calls below is the order on screen, top to bottom, because most builders pack
  // their own part into Root. The address bar is packed here instead, and the status bar is packed
  // from the end.
  add(Root);
  BuildMenu();
  BuildToolbar();
  BuildAddressRow();
  Root.pack_start(AddressBar, Gtk::PACK_SHRINK);
  BuildTaskPane();
  BuildPages();
  Middle.pack_start(ScrollBox1, Gtk::PACK_SHRINK);
  Middle.pack_start(Pager, Gtk::PACK_EXPAND_WIDGET);
  Root.pack_start(Middle, Gtk::PACK_EXPAND_WIDGET);
  BuildLogPanel();
  BuildStatusBar();
  // show_all also shows the log panel and the progress bar, so they can be hidden only afterwards.
  Root.show_all();
  DebugPanel.hide();
  ProgressBar1.hide();

  Module.XPShowBrowser.setOnExecute([this] { XPShowBrowserExecute(); });
  Module.ShowBrowser.setOnExecute([this] { XPShowBrowserExecute(); });
  Module.XPShowBatch.setOnExecute([this] { XPShowBatchExecute(); });
  Module.ShowBatch.setOnExecute([this] { XPShowBatchExecute(); });
  Module.XPToggleLogr.setOnExecute([this] { XPToggleLogrExecute(); });
  // close() asks for closing just as the title bar button does, so the delete event below runs
  // FormClose for the menu command too.
  Module.FileExit.setOnExecute([this] { close(); });
  Module.XPCreateSnapshot.setOnExecute([this] { Queue.btnSnapshotClick(); });
  Module.XPCreateSnapshots.setOnExecute([this] { Queue.btnBatchSnapshotsClick(); });
  ConnectNavigation();

  // The context holds raw pointers to members and lambdas that capture this, so it may be used
  // only while the window lives. If Vistrel is null at this point, the snapshot code gets no
  // context from this window.
  if (Vistrel) {
    SnapshotContext context;
    context.browser = Webbrowser1.get();
    // The store is made on first use, here or in FormCreate, whichever comes first; both test
    // FOptions, so they share one store.
    context.options = [this]() -> TOptions& {
      if (!FOptions) FOptions = std::make_unique<TOptions>(kRegistryKey);
      return *FOptions;
    };
    context.sourceJpeg = &FSourceJpeg;
    context.thumbJpeg = &FThumbJpeg;
    context.savedOverflow = &FSavedOverflow;
    context.savedSize = &FSavedSize;
    context.setStatus = [this](const std::string& text) { SetStatusPanel(0, text); };
    context.repaint = [this] { queue_draw(); };
    Vistrel->SetContext(std::move(context));
  }

  // Returning false lets GTK go on with closing; true would keep the window open. FormClose runs
  // before that, while position and size can still be read.
  signal_delete_event().connect([this](GdkEventAny*) {
    Guard([this] { FormClose(); });
    return false;
  });
  RegisterForm("TVistrelWnd", *this);
  NameForAccessibility();
}

TVistrelWnd::~TVistrelWnd() { UnregisterForm(*this); }

// Copies visible texts into the accessible names. The copies do not follow later changes, so
// FormCreate calls this again after the forms have been reloaded in the chosen language.
void TVistrelWnd::NameForAccessibility() {
  // Screen readers find each control by the text a user sees on or beside it.
  for (const auto& [bar, header] : TaskBarHeaders) SetAccessibleName(*bar, header->get_text());
  std::string batch = BatchLabel.get_text();
  // Drops one trailing colon, so a label "Text:" gives the name "Text". The test for empty comes
  // first because back() on an empty string is undefined.
  if (!batch.empty() && batch.back() == ':') batch.pop_back();
  SetAccessibleName(BatchEdit, batch);
  for (Gtk::ToolButton* nav : {&btnBack, &btnForward, &btnReload, &btnCancel, &btnHome, &tbGo}) {
    SetToolButtonName(*nav, nav->get_tooltip_text());
  }
  SetAccessibleName(IEAddress1, IEAddress1.get_tooltip_text());
  // The inner entry is a widget of its own and takes the keyboard focus, so it needs the name as
  // well as the combo box around it.
  if (Gtk::Entry* entry = IEAddress1.get_entry()) {
    SetAccessibleName(*entry, IEAddress1.get_tooltip_text());
  }
  SetAccessibleName(SpeedButton1, SpeedButton1.get_tooltip_text());
}

// ---- layout ----------------------------------------------------------------

void TVistrelWnd::BuildMenu() {
  Name(MainMenu1, "MainMenu1");
  // A local table of menus: the top entry's texts and the commands below it. The texts are held by
  // reference, so they must outlive the loop that reads them.
  struct Entry {
    const ComponentText& text;
    std::vector<Command*> items;  // nullptr is a separator
  };
  const std::vector<Entry> menus = {
      {Module.MenuFile,
       {&Module.FileNew, &Module.FileOpen, &Module.FileSave, &Module.FileSaveAs, nullptr,
        &Module.FileExit}},
      {Module.MenuEdit, {&Module.EditCut, &Module.EditCopy, &Module.EditPaste}},
      {Module.MenuExtra, {&Module.ShowOptions}},
      {Module.MenuHelp, {&Module.HelpAbout}},
  };
  const HintSink hints = [this](const std::string& text) { SetStatusPanel(0, text); };
  for (const auto& menu : menus) {
    // The second argument makes GTK read an underscore in the label as the mark of the mnemonic
    // letter. Managed widgets belong to the container they are added to, so nothing is deleted by
    // hand.
    auto* top = Gtk::make_managed<Gtk::MenuItem>(MnemonicCaption(menu.text.caption), true);
    // The hint is captured by value because the table is gone by the time the signal fires.
    top->signal_select().connect([this, hint = menu.text.hint] { SetStatusPanel(0, hint); });
    auto* sub = Gtk::make_managed<Gtk::Menu>();
    top->set_submenu(*sub);
    for (Command* command : menu.items) {
      if (!command) {
        sub->append(*Gtk::make_managed<Gtk::SeparatorMenuItem>());
        continue;
      }
      auto* item = Gtk::make_managed<Gtk::MenuItem>();
      item->set_name(command->name());
      BindMenuItem(*item, *command, hints);
      sub->append(*item);
    }
    MainMenu1.append(*top);
  }
  Root.pack_start(MainMenu1, Gtk::PACK_SHRINK);
}

void TVistrelWnd::BuildToolbar() {
  Name(ToolBar1, "ToolBar1");
  ToolBar1.set_toolbar_style(Gtk::TOOLBAR_ICONS);
  ToolBar1.set_size_request(-1, 26);
  const HintSink hints = [this](const std::string& text) { SetStatusPanel(0, text); };
  // The helpers append to the end of the bar, so the calls below fix the order of the buttons.
  auto button = [&](Command& command) {
    auto* b = Gtk::make_managed<Gtk::ToolButton>();
    b->set_name(command.name());
    BindToolButton(*b, command, hints);
    ToolBar1.append(*b);
  };
  // Toggle buttons serve the commands that carry a checked state: the two views and the log panel.
  auto toggle = [&](Command& command) {
    auto* b = Gtk::make_managed<Gtk::ToggleToolButton>();
    b->set_name(command.name());
    BindToggleToolButton(*b, command, hints);
    ToolBar1.append(*b);
  };
  auto separator = [&] { ToolBar1.append(*Gtk::make_managed<Gtk::SeparatorToolItem>()); };
  button(Module.XPFileNew);
  button(Module.XPFileOpen);
  button(Module.XPFileSave);
  separator();
  button(Module.XPEditCut);
  button(Module.XPEditCopy);
  button(Module.XPEditPaste);
  separator();
  toggle(Module.XPShowBrowser);
  toggle(Module.XPShowBatch);
  toggle(Module.XPToggleLogr);
  separator();
  button(Module.XPShowOptions);
  button(Module.XPCreateSnapshot);
  Root.pack_start(ToolBar1, Gtk::PACK_SHRINK);
}

void TVistrelWnd::BuildAddressRow() {
  Name(AddressBar, "AddressBar");
  AddressBar.set_size_request(-1, 30);
  // The starting state of a navigation button. Home is enabled from the start; the other four
  // begin disabled.
  struct Nav {
    Gtk::ToolButton* button;
    const char* name;
    const char* icon;
    bool enabled;
    const char* hint;
  };
  const Nav navs[] = {{&btnBack, "btnBack", "go-previous", false, "Zurück"},
                      {&btnForward, "btnForward", "go-next", false, "Vorwärts"},
                      {&btnReload, "btnReload", "view-refresh", false, "Neu laden"},
                      {&btnCancel, "btnCancel", "process-stop", false, "Abbrechen"},
                      {&btnHome, "btnHome", "go-home", true, "Startseite"}};
  for (const auto& nav : navs) {
    Name(*nav.button, nav.name);
    nav.button->set_icon_name(nav.icon);
    nav.button->set_sensitive(nav.enabled);
    // A tool item has its own set_tooltip_text, which puts the text on its child. The qualified
    // call puts it on the button itself, where NameForAccessibility reads it back.
    nav.button->Gtk::Widget::set_tooltip_text(nav.hint);
    AddressBar.pack_start(*nav.button, Gtk::PACK_SHRINK);
  }
  Name(IEAddress1, "IEAddress1");
  AddressBar.pack_start(IEAddress1, Gtk::PACK_EXPAND_WIDGET);
  IEAddress1.set_tooltip_text("Adresse");
  Name(tbGo, "tbGo");
  tbGo.set_icon_name("go-jump");
  tbGo.Gtk::Widget::set_tooltip_text("Gehe zu");
  AddressBar.pack_start(tbGo, Gtk::PACK_SHRINK);
  Name(tbSnapshot, "tbSnapshot");
  // A second button for the command that is also on the toolbar; both are bound to the same
  // Command object.
  BindToolButton(tbSnapshot, Module.XPCreateSnapshot,
                 [this](const std::string& text) { SetStatusPanel(0, text); });
  AddressBar.pack_start(tbSnapshot, Gtk::PACK_SHRINK);
}

// Adds a heading and an empty box below it to the task pane and returns the box for AddTaskItem.
// The heading gets name and the box gets title as widget name. The pair is kept so that
// NameForAccessibility can name the box after the heading's current text.
Gtk::Box& TVistrelWnd::AddTaskBar(const std::string& name, const std::string& title) {
  auto* header = Gtk::make_managed<Gtk::Label>(title);
  header->set_name(name);
  // Bold through the style, so that a language module's text stays bold.
  auto css = Gtk::CssProvider::create();
  css->load_from_data("label { font-weight: bold; }");
  header->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  header->set_xalign(0);
  // The first heading gets no gap above it, later ones get 10 px. The test has to run before the
  // heading is packed, since the pane is never empty after that.
  header->set_margin_top(TaskPane.get_children().empty() ? 0 : 10);
  TaskPane.pack_start(*header, Gtk::PACK_SHRINK);
  auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  bar->set_name(title);
  TaskPane.pack_start(*bar, Gtk::PACK_SHRINK);
  TaskBarHeaders.push_back({bar, header});
  return *bar;
}

// The click is left to the caller, because the first item of the run bar needs a handler that
// changes with the view. The property below is passed through variable arguments, so its value
// must be a floating-point literal; a plain 0 would be read with the wrong type.
Gtk::Button& TVistrelWnd::AddTaskItem(Gtk::Box& bar, Command& command) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_name(command.name());
  BindTaskItem(*button, command, [this](const std::string& text) { SetStatusPanel(0, text); });
  // Items line up on the left like a list. The button rebuilds its image and
  // label whenever the caption changes, so the alignment goes on the button.
  g_object_set(button->gobj(), "xalign", 0.0f, nullptr);
  bar.pack_start(*button, Gtk::PACK_SHRINK);
  return *button;
}

void TVistrelWnd::BuildTaskPane() {
  Name(ScrollBox1, "ScrollBox1");
  ScrollBox1.set_size_request(248, -1);
  ScrollBox1.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  TaskPane.set_margin_start(10);
  TaskPane.set_margin_end(10);
  TaskPane.set_margin_top(10);
  TaskPane.set_margin_bottom(10);
  ScrollBox1.add(TaskPane);

  // The inner lambda refers to the Command itself and not to the loop variable, so it stays valid
  // after this method returns.
  auto plain = [](Command& command) { return [&command] { command.Execute(); }; };
  Gtk::Box& view = AddTaskBar("ViewBar", "Ansicht");
  for (Command* c : {&Module.XPShowBrowser, &Module.XPShowBatch, &Module.XPToggleLogr}) {
    AddTaskItem(view, *c).signal_clicked().connect(plain(*c));
  }
  Gtk::Box& run = AddTaskBar("RunBar", "Ausführen");
  // The number is the tag that SwitchView uses to show or hide the item: 3 stays visible in both
  // views, 1 appears in the batch view only.
  const std::pair<Command*, int> runItems[] = {{&Module.XPCreateSnapshot, 3},
                                               {&Module.XPFileOpen, 1},
                                               {&Module.XPFileSave, 1},
                                               {&Module.XPFileNew, 1}};
  for (const auto& [command, tag] : runItems) {
    Gtk::Button& button = AddTaskItem(run, *command);
    // The list is still empty for the first item, so that one gets no click handler here.
    // SwitchView connects it to the single or the batch snapshot command; a fixed handler here
    // would fire in addition.
    if (!RunBarItems.empty()) button.signal_clicked().connect(plain(*command));
    RunBarItems.push_back({&button, command, tag});
  }
  Gtk::Box& settings = AddTaskBar("SettingsBar", "Einstellungen");
  for (Command* c : {&Module.XPToggleClipboardMonitor, &Module.XPShowOptions}) {
    AddTaskItem(settings, *c).signal_clicked().connect(plain(*c));
  }
}

void TVistrelWnd::BuildPages() {
  Name(Pager, "Pager");
  Name(BrowserPage, "BrowserPage");
  Name(BatchPage, "BatchPage");
  // The engine is created here, so this method must run before the constructor passes the browser
  // to the snapshot context.
  Webbrowser1 = std::make_unique<BrowserEngine>();
  Webbrowser1->widget().set_name("Webbrowser1");
  BrowserPage.pack_start(Webbrowser1->widget(), Gtk::PACK_EXPAND_WIDGET);

  BatchLabel.set_xalign(0);
  BatchPage.pack_start(BatchLabel, Gtk::PACK_SHRINK);
  Name(BatchEdit, "BatchEdit");
  BatchEdit.set_monospace(true);
  BatchEdit.set_wrap_mode(Gtk::WRAP_NONE);
  BatchScroll.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_ALWAYS);
  BatchScroll.add(BatchEdit);
  BatchPage.pack_start(BatchScroll, Gtk::PACK_EXPAND_WIDGET);

  // These names are the keys for SwitchView and, through ActivePageName, the values stored in the
  // settings. Renaming one means changing SwitchView and FormCreate too, and a stored old name
  // would no longer match.
  Pager.add(BrowserPage, "BrowserPage");
  Pager.add(BatchPage, "BatchPage");
  Pager.set_visible_child(BrowserPage);
}

void TVistrelWnd::BuildLogPanel() {
  Name(DebugPanel, "DebugPanel");
  DebugPanel.set_size_request(-1, 299);
  DebugStrip.set_size_request(28, -1);
  Name(SpeedButton1, "SpeedButton1");
  SpeedButton1.set_image_from_icon_name("window-close", Gtk::ICON_SIZE_MENU);
  SpeedButton1.set_relief(Gtk::RELIEF_NONE);
  SpeedButton1.set_tooltip_text("Logfenster schliessen");
  SetAccessibleName(LogView, "Logfenster");
  // Runs the command instead of hiding the panel directly, so that its checked state and caption
  // stay in step with what is shown.
  SpeedButton1.signal_clicked().connect([this] { Module.XPToggleLogr.Execute(); });
  DebugStrip.pack_start(SpeedButton1, Gtk::PACK_SHRINK);
  DebugPanel.pack_start(DebugStrip, Gtk::PACK_SHRINK);

  Name(LogView, "LogView");
  LogView.set_editable(false);
  LogView.set_wrap_mode(Gtk::WRAP_NONE);
  LogView.set_monospace(true);
  // Lime on black, as a console.
  auto css = Gtk::CssProvider::create();
  css->load_from_data("textview, textview text { background-color: black; color: lime; }");
  LogView.get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  LogScroll.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_ALWAYS);
  LogScroll.add(LogView);
  DebugPanel.pack_start(LogScroll, Gtk::PACK_EXPAND_WIDGET);
  Root.pack_start(DebugPanel, Gtk::PACK_SHRINK);
}

void TVistrelWnd::BuildStatusBar() {
  Name(StatusBar, "StatusBar");
  StatusBar.set_size_request(-1, 19);
  StatusPanel0.set_text("Status:");
  StatusPanel0.set_size_request(250, -1);
  StatusPanel0.set_xalign(0);
  StatusPanel0.set_ellipsize(Pango::ELLIPSIZE_END);
  StatusPanel1Text.set_text(" ");
  StatusPanel1Text.set_xalign(0);
  StatusPanel1.set_size_request(100, -1);
  // The text is the overlay's main child and sets its size; the progress bar is drawn on top of it
  // and takes no room of its own.
  StatusPanel1.add(StatusPanel1Text);
  // The progress bar lies over panel 1, 15 px short of its right edge.
  Name(ProgressBar1, "ProgressBar1");
  ProgressBar1.set_margin_end(15);
  ProgressBar1.set_valign(Gtk::ALIGN_CENTER);
  StatusPanel1.add_overlay(ProgressBar1);
  StatusPanel2.set_size_request(50, -1);
  StatusBar.pack_start(StatusPanel0, Gtk::PACK_SHRINK);
  StatusBar.pack_start(StatusPanel1, Gtk::PACK_SHRINK);
  StatusBar.pack_start(StatusPanel2, Gtk::PACK_SHRINK);
  // Packed from the end, so the bar stays at the bottom edge below everything packed from the
  // start.
  Root.pack_end(StatusBar, Gtk::PACK_SHRINK);
}

// ---- creation and close ----------------------------------------------------

void TVistrelWnd::FormCreate() {
  // The order matters from here on: the store must exist before the language is read, and the
  // texts must be loaded before the names are copied from them.
  if (!FOptions) FOptions = std::make_unique<TOptions>(kRegistryKey);
  // The language switch: a module for the configured language, when there is
  // one beside the executable, gives the open windows their texts.
  LoadLanguageModule(FOptions->GetLanguageId());
  ReloadForms();
  NameForAccessibility();

  // The current position serves as the default, so without stored values the window stays where it
  // is. The default size repeats the 680 by 490 of the constructor.
  int left = 0;
  int top = 0;
  get_position(left, top);
  move(FOptions->ReadInteger(kState, "left", left), FOptions->ReadInteger(kState, "top", top));
  resize(FOptions->ReadInteger(kState, "width", 680), FOptions->ReadInteger(kState, "height", 490));

  const std::string page = FOptions->ReadString(kState, "ActivePage", "BrowserPage");
  // Executing the command takes the same path as a click and also connects the first run item,
  // which the page switch alone would not do.
  if (page == "BatchPage") Module.ShowBatch.Execute();
  if (page == "BrowserPage") Module.ShowBrowser.Execute();

  // A stored toggle is restored by executing its command, so caption,
  // checked state and effect come out as after a click.
  Module.XPToggleClipboardMonitor.setChecked(!FOptions->ReadBool(kState, "ClipboardMonitor", true));
  Module.XPToggleClipboardMonitor.Execute();
  // The handler flips the state, so the opposite of the stored value is set first. Stored true:
  // checked becomes false, Execute flips it to true and the panel is shown.
  Module.XPToggleLogr.setChecked(!FOptions->ReadBool(kState, "LogWindowVisible", false));
  Module.XPToggleLogr.Execute();

  Module.FileNew.Execute();
  Queue.FStrings.clear();
  FThumbJpeg.clear();
  FSourceJpeg.clear();
  Webbrowser1->Navigate("about:blank");
  // Started last, so the services come up about a second later, once the main loop runs and the
  // state above is restored. The monitor then gets the checked state chosen there.
  Module.Timer1.setEnabled(true);
}

// Stops the work, saves the state, then releases the data, in that order. FOptions must already
// exist; it is used here without a test.
void TVistrelWnd::FormClose() {
  // Nothing may touch the queue or the images once they are released.
  Module.Timer1.setEnabled(false);
  Queue.Stop();
  Timer3.setEnabled(false);
  // An unset callback is skipped, so the window can also close without an HTTP service.
  if (stopHttpService) stopHttpService();
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  get_position(left, top);
  get_size(width, height);
  FOptions->WriteInteger(kState, "left", left);
  FOptions->WriteInteger(kState, "top", top);
  FOptions->WriteInteger(kState, "width", width);
  FOptions->WriteInteger(kState, "height", height);
  FOptions->WriteString(kState, "ActivePage", ActivePageName());
  FOptions->WriteBool(kState, "ClipboardMonitor", Module.XPToggleClipboardMonitor.checked());
  // Taken from the panel itself; XPToggleLogrExecute sets its visibility from the checked state,
  // so FormCreate can restore the command from it.
  FOptions->WriteBool(kState, "LogWindowVisible", DebugPanel.get_visible());
  Queue.FStrings.clear();
  FThumbJpeg.clear();
  FSourceJpeg.clear();
}

// ---- views -----------------------------------------------------------------

std::string TVistrelWnd::ActivePageName() const { return Pager.get_visible_child_name(); }

// Brings the run items, the checked command, the page and the address bar in line with the chosen
// view. For the batch view (browser false) all four run items show; for the browser view the three
// with tag 1 disappear and the snapshot item remains.
void TVistrelWnd::SwitchView(bool browser) {
  for (auto& item : RunBarItems) {
    // Tag 1: batch view only, 2: browser view only, 3: both, 4: neither.
    bool enabled = item.button->get_visible();
    if (item.tag == 1) enabled = !browser;
    if (item.tag == 2) enabled = browser;
    if (item.tag == 3) enabled = true;
    if (item.tag == 4) enabled = false;
    // A tag outside 1 to 4 leaves the item as it was, because enabled starts from the current
    // visibility.
    item.button->set_visible(enabled);
  }
  (browser ? Module.XPShowBrowser : Module.XPShowBatch).setChecked(true);
  Pager.set_visible_child(browser ? "BrowserPage" : "BatchPage");
  AddressBar.set_visible(browser);
  if (!RunBarItems.empty()) {
    Command& target = browser ? Module.XPCreateSnapshot : Module.XPCreateSnapshots;
    // Without this each switch would add another handler, and after three switches one click would
    // run three commands. Disconnecting an empty connection, as on the first call, does nothing.
    firstRunItemClick_.disconnect();
    // target refers to a Command owned by the module, not to a local object, so the capture
    // outlasts this call.
    firstRunItemClick_ =
        RunBarItems.front().button->signal_clicked().connect([&target] { target.Execute(); });
  }
}

void TVistrelWnd::XPShowBrowserExecute() { SwitchView(true); }
void TVistrelWnd::XPShowBatchExecute() { SwitchView(false); }

void TVistrelWnd::XPToggleLogrExecute() {
  Command& toggle = Module.XPToggleLogr;
  // Flip first: caption and panel both follow the new state, and the caption offers the opposite
  // action, closing while the log is open.
  toggle.setChecked(!toggle.checked());
  toggle.setCaption(LoadStr(toggle.checked() ? sid::kCloseLog : sid::kShowLog));
  DebugPanel.set_visible(toggle.checked());
}

// ---- log and status ----------------------------------------------------------

void TVistrelWnd::AppendLogLine(const std::string& line) {
  auto buffer = LogView.get_buffer();
  buffer->insert(buffer->end(), Glib::ustring(line) + "\n");
  // Scrolling to a mark works even though the height of the new line is not computed yet; an
  // iterator could stop short of the end. The mark is deleted at once, or each log line would
  // leave one in the buffer.
  auto end = buffer->create_mark(buffer->end());
  LogView.scroll_to(end);
  buffer->delete_mark(end);
}

// Panels count from 0 at the left. Any other number than 0, 1 or 2 changes nothing.
void TVistrelWnd::SetStatusPanel(int panel, const std::string& text) {
  if (panel == 0) StatusPanel0.set_text(text);
  if (panel == 1) StatusPanel1Text.set_text(text);
  if (panel == 2) StatusPanel2.set_text(text);
}

// Differs from the setter for other numbers: everything except 0 and 1 reads panel 2.
std::string TVistrelWnd::StatusPanel(int panel) const {
  if (panel == 0) return StatusPanel0.get_text();
  if (panel == 1) return StatusPanel1Text.get_text();
  return StatusPanel2.get_text();
}

}  // namespace vistrel

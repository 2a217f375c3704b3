#include "app/CommandSet.h"

#include "app/CommandImages.h"
#include "app/StringTable.h"
#include "base/Error.h"

namespace vistrel {

namespace {

// One row per command that has a shortcut or a picture. An empty shortcut means none. XP and plain
// commands may share a shortcut: CommandShortcuts runs the first enabled one in creation order, so
// <Control>n reaches FileNew only while XPFileNew is disabled.
struct CommandLook {
  const char* name;
  const char* shortcut;
  int image;
};

// Shortcuts and images; the texts come from the string table.
constexpr CommandLook kCommandLooks[] = {
    {"XPFileNew", "<Control>n", 6},
    {"XPFileOpen", "<Control>o", 7},
    {"XPFileSave", "<Control>s", 8},
    {"XPEditCut", "<Control>x", 0},
    {"XPEditCopy", "<Control>c", 1},
    {"XPEditPaste", "<Control>v", 2},
    {"XPShowBrowser", "", 29},
    {"XPShowBatch", "", 19},
    {"XPToggleLogr", "", 20},
    {"XPShowOptions", "", 30},
    {"XPToggleClipboardMonitor", "", 2},
    {"XPCreateSnapshot", "", 25},
    {"XPCreateSnapshots", "", 25},
    {"XPStopBatch", "Escape", 34},
    {"XPOpenOutputFolder", "", 37},
    {"FileNew", "<Control>n", 6},
    {"FileOpen", "<Control>o", 7},
    {"FileSave", "<Control>s", 8},
    {"EditCut", "<Control>x", 0},
    {"EditCopy", "<Control>c", 1},
    {"EditPaste", "<Control>v", 2},
    {"ShowOptions", "", 30},
    {"ShowBrowser", "", 29},
    {"ShowBatch", "", 19},
    {"ToggleClipboardMonitor", "", 2},
};

// Which string-table ids give each command its caption and hint, and each
// menu or file dialog its caption (or title) and hint (or filter).
struct TextIds {
  // Looked up with command(), so it must match the string given to add() exactly.
  const char* name;
  StringId caption;
  StringId hint;
};

// Menus and dialogs are plain members without a name in the map, so a row points to the member
// itself instead.
struct ComponentTextIds {
  ComponentText CommandSet::*component;
  StringId caption;
  StringId hint;
};

using S = StringId;

// For the dialogs the second id is the file filter, which is stored in the hint field.
constexpr ComponentTextIds kMenuTexts[] = {
    {&CommandSet::MenuFile, S::MenuFile, S::MenuFileHint},
    {&CommandSet::MenuEdit, S::MenuEdit, S::MenuEditHint},
    {&CommandSet::MenuExtra, S::MenuExtra, S::MenuExtraHint},
    {&CommandSet::MenuHelp, S::MenuHelp, S::MenuHelpHint},
    {&CommandSet::OpenDialog, S::OpenDialogTitle, S::OpenDialogFilter},
    {&CommandSet::SaveDialog, S::SaveDialogTitle, S::SaveDialogFilter},
    {&CommandSet::SaveAnyDialog, S::SaveAnyDialogTitle, S::SaveAnyDialogFilter},
};

constexpr TextIds kCommandTexts[] = {
    {"XPFileNew", S::ToolFileNew, S::ToolFileNewHint},
    {"XPFileOpen", S::ToolFileOpen, S::ToolFileOpenHint},
    {"XPFileSave", S::ToolFileSave, S::ToolFileSaveHint},
    {"XPFileSaveAs", S::ToolFileSaveAs, S::ToolFileSaveAsHint},
    {"XPFileSend", S::ToolFileSend, S::ToolFileSendHint},
    {"XPFileExit", S::ToolFileExit, S::ToolFileExitHint},
    {"XPEditCut", S::ToolEditCut, S::ToolEditCutHint},
    {"XPEditCopy", S::ToolEditCopy, S::ToolEditCopyHint},
    {"XPEditPaste", S::ToolEditPaste, S::ToolEditPasteHint},
    {"XPShowBrowser", S::ToolShowBrowser, S::ToolShowBrowserHint},
    {"XPShowBatch", S::ToolShowBatch, S::ToolShowBatchHint},
    {"XPShowLogr", S::ToolShowLog, S::ToolShowLogHint},
    {"XPCloseLogr", S::ToolCloseLog, S::ToolCloseLogHint},
    {"XPShowOptions", S::ToolShowOptions, S::ToolShowOptionsHint},
    {"XPToggleLogr", S::ToolToggleLog, S::ToolToggleLogHint},
    {"XPToggleClipboardMonitor", S::ToolToggleClipboardMonitor, S::ToolToggleClipboardMonitorHint},
    {"XPHelpAbout", S::ToolHelpAbout, S::ToolHelpAboutHint},
    {"XPCreateSnapshot", S::ToolCreateSnapshot, S::ToolCreateSnapshotHint},
    {"XPCreateSnapshots", S::ToolCreateSnapshots, S::ToolCreateSnapshotsHint},
    {"XPStopBatch", S::ToolStopBatch, S::ToolStopBatchHint},
    {"XPOpenOutputFolder", S::ToolOpenOutputFolder, S::ToolOpenOutputFolderHint},
    {"FileNew", S::FileNew, S::FileNewHint},
    {"FileOpen", S::FileOpen, S::FileOpenHint},
    {"FileSave", S::FileSave, S::FileSaveHint},
    {"FileSaveAs", S::FileSaveAs, S::FileSaveAsHint},
    {"FileSend", S::FileSend, S::FileSendHint},
    {"FileExit", S::FileExit, S::FileExitHint},
    {"EditCut", S::EditCut, S::EditCutHint},
    {"EditCopy", S::EditCopy, S::EditCopyHint},
    {"EditPaste", S::EditPaste, S::EditPasteHint},
    {"ShowOptions", S::ShowOptions, S::ShowOptionsHint},
    {"HelpAbout", S::HelpAbout, S::HelpAboutHint},
};

}  // namespace

// Moving the unique_ptr into the map leaves the Command where it is, so the returned reference
// holds for the life of the set. Names must be unique: emplace keeps the first entry, and a second
// command of the same name would not be stored. order_ records the order of declaration, which a
// map sorted by name would lose.
Command& CommandSet::add(const std::string& name) {
  auto command = std::make_unique<Command>(name);
  Command& ref = *command;
  commands_.emplace(name, std::move(command));
  order_.push_back(name);
  return ref;
}

CommandSet::CommandSet(const Localization& localization, unsigned timerSpeedup)
    : localization_(localization), startupTimer_(1000, false, timerSpeedup) {
  // Both views share one group number and one member list, which is how checking one can find and
  // uncheck the other.
  XPShowBrowser.setGroup(1, &viewGroup_);
  XPShowBatch.setGroup(1, &viewGroup_);
  startupTimer_.setOnTimer([this] { OnStartupTimer(); });
  // Both clipboard commands run the same handler, so either one flips the same state.
  XPToggleClipboardMonitor.setOnExecute([this] { OnToggleClipboardMonitor(); });
  ToggleClipboardMonitor.setOnExecute([this] { OnToggleClipboardMonitor(); });
  for (const auto& look : kCommandLooks) {
    Command& c = command(look.name);
    c.setShortcut(look.shortcut);
    // The index is translated to a theme icon name, for example 6 to "document-new"; an index
    // without an icon gives an empty name.
    c.setIconName(IconForImageIndex(look.image));
  }
  ApplyStringTable();
}

// The checked state lives on XPToggleClipboardMonitor alone, whichever command was executed. From
// unchecked, a run checks it, shows the ClipboardMonitorOff text and calls the switch with true;
// the next run restores the first caption and passes false.
void CommandSet::OnToggleClipboardMonitor() {
  Command& toggle = XPToggleClipboardMonitor;
  toggle.setChecked(!toggle.checked());
  toggle.setCaption(localization_.Text(toggle.checked() ? StringId::ClipboardMonitorOff
                                                        : StringId::ToolToggleClipboardMonitor));
  // Called last, so the command already shows the new state if the switch throws.
  if (switchClipboardMonitor) switchClipboardMonitor(toggle.checked());
}

// Throws on an unknown name instead of creating an entry, so a misspelt table row shows up as soon
// as the set is constructed.
Command& CommandSet::command(const std::string& name) {
  auto it = commands_.find(name);
  if (it == commands_.end()) throw Error("Unbekannter Befehl: " + name);
  return *it->second;
}

void CommandSet::ApplyStringTable() {
  for (const auto& text : kMenuTexts) {
    // The member pointer picks the field of this object, so the first row writes to MenuFile.
    ComponentText& component = this->*text.component;
    component.caption = localization_.Text(text.caption);
    component.hint = localization_.Text(text.hint);
  }
  for (const auto& text : kCommandTexts) {
    Command& c = command(text.name);
    c.setCaption(localization_.Text(text.caption));
    c.setHint(localization_.Text(text.hint));
  }
}

void CommandSet::OnStartupTimer() {
  // The timer goes off first: an error of the HTTP service is reported once
  // and the start-up step is not repeated.
  startupTimer_.setEnabled(false);
  // The clipboard switch must be set even when the HTTP service fails to start, so it is called on
  // both paths.
  try {
    if (startHttpService) startHttpService();
  } catch (...) {
    // Comes before the rethrow, which then passes the service's error on to the timer's caller. If
    // the switch itself throws here, its error replaces that one.
    if (switchClipboardMonitor) switchClipboardMonitor(XPToggleClipboardMonitor.checked());
    throw;
  }
  // Hands over the current state even if it is unchecked, so the switch is told false as well as
  // true.
  if (switchClipboardMonitor) switchClipboardMonitor(XPToggleClipboardMonitor.checked());
}

}  // namespace vistrel

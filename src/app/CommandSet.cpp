#include "app/CommandSet.h"

#include "app/CommandImages.h"
#include "app/StringTable.h"
#include "base/Error.h"

namespace vistrel {

namespace {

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
  const char* name;
  int caption;
  int hint;
};

struct ComponentTextIds {
  ComponentText CommandSet::*component;
  int caption;
  int hint;
};

constexpr ComponentTextIds kMenuTexts[] = {
    {&CommandSet::MenuFile, 65001, 65002},    {&CommandSet::MenuEdit, 65003, 65004},
    {&CommandSet::MenuExtra, 65005, 65006},   {&CommandSet::MenuHelp, 65007, 64976},
    {&CommandSet::OpenDialog, 64977, 64978},  {&CommandSet::SaveDialog, 64979, 64980},
    {&CommandSet::SaveDialog1, 64981, 64982},
};

constexpr TextIds kCommandTexts[] = {
    {"XPFileNew", 64973, 64974},         {"XPFileOpen", 64975, 64944},
    {"XPFileSave", 64945, 64946},        {"XPFileSaveAs", 64947, 64948},
    {"XPFileSend", 64949, 64950},        {"XPFileExit", 64951, 64952},
    {"XPEditCut", 64953, 64954},         {"XPEditCopy", 64955, 64956},
    {"XPEditPaste", 64957, 64958},       {"XPShowBrowser", 64959, 64928},
    {"XPShowBatch", 64929, 64930},       {"XPShowLogr", 64931, 64932},
    {"XPCloseLogr", 64933, 64934},       {"XPShowOptions", 64935, 64936},
    {"XPToggleLogr", 64937, 64938},      {"XPToggleClipboardMonitor", 64940, 64941},
    {"XPHelpAbout", 64943, 64912},       {"XPCreateSnapshot", 64913, 64914},
    {"XPCreateSnapshots", 64915, 64916}, {"FileNew", 64983, 64984},
    {"FileOpen", 64985, 64986},          {"FileSave", 64987, 64988},
    {"FileSaveAs", 64989, 64990},        {"FileSend", 64991, 64960},
    {"FileExit", 64961, 64962},          {"EditCut", 64963, 64964},
    {"EditCopy", 64965, 64966},          {"EditPaste", 64967, 64968},
    {"ShowOptions", 64969, 64970},       {"HelpAbout", 64971, 64972},
};

}  // namespace

Command& CommandSet::add(const std::string& name) {
  auto command = std::make_unique<Command>(name);
  Command& ref = *command;
  commands_.emplace(name, std::move(command));
  order_.push_back(name);
  return ref;
}

CommandSet::CommandSet() {
  XPShowBrowser.setGroup(1, &viewGroup_);
  XPShowBatch.setGroup(1, &viewGroup_);
  startupTimer_.setOnTimer([this] { OnStartupTimer(); });
  XPToggleClipboardMonitor.setOnExecute([this] { OnToggleClipboardMonitor(); });
  ToggleClipboardMonitor.setOnExecute([this] { OnToggleClipboardMonitor(); });
  for (const auto& look : kCommandLooks) {
    Command& c = command(look.name);
    c.setShortcut(look.shortcut);
    c.setIconName(IconForImageIndex(look.image));
  }
  ApplyStringTable();
}

void CommandSet::OnToggleClipboardMonitor() {
  Command& toggle = XPToggleClipboardMonitor;
  toggle.setChecked(!toggle.checked());
  toggle.setCaption(LoadStr(toggle.checked() ? sid::kClipboardOff : sid::kClipboardOn));
  if (switchClipboardMonitor) switchClipboardMonitor(toggle.checked());
}

Command& CommandSet::command(const std::string& name) {
  auto it = commands_.find(name);
  if (it == commands_.end()) throw Error("Unbekannter Befehl: " + name);
  return *it->second;
}

void CommandSet::ApplyStringTable() {
  for (const auto& text : kMenuTexts) {
    ComponentText& component = this->*text.component;
    component.caption = LoadStr(text.caption);
    component.hint = LoadStr(text.hint);
  }
  for (const auto& text : kCommandTexts) {
    Command& c = command(text.name);
    c.setCaption(LoadStr(text.caption));
    c.setHint(LoadStr(text.hint));
  }
}

void CommandSet::OnStartupTimer() {
  // The timer goes off first: an error of the HTTP service is reported once
  // and the start-up step is not repeated.
  startupTimer_.setEnabled(false);
  try {
    if (startHttpService) startHttpService();
  } catch (...) {
    if (switchClipboardMonitor) switchClipboardMonitor(XPToggleClipboardMonitor.checked());
    throw;
  }
  if (switchClipboardMonitor) switchClipboardMonitor(XPToggleClipboardMonitor.checked());
}

}  // namespace vistrel

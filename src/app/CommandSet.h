#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/Command.h"
#include "base/Timer.h"

namespace vistrel {

class Localization;

// A menu's caption and hint, or a file dialog's title and filter.
struct ComponentText {
  std::string caption;
  std::string hint;
};

// The command module: every command of the toolbar, the task pane and the
// menus, the menus' and file dialogs' texts, and the start-up timer that
// switches the services on once the main loop runs.
class CommandSet {
  // Declared first: the command members below are made from them.
  std::map<std::string, std::unique_ptr<Command>> commands_;
  std::vector<std::string> order_;
  std::vector<Command*> viewGroup_;

 public:
  // The texts come from the localization's string table when the commands
  // are made; they do not follow a language module loaded later.
  explicit CommandSet(const Localization& localization, unsigned timerSpeedup = 1);

  Command& command(const std::string& name);
  const std::vector<std::string>& commandNames() const { return order_; }

  // Start-up timer: 1000 ms, one tick, off when created.
  Timer& startupTimer() { return startupTimer_; }
  void OnStartupTimer();
  void OnToggleClipboardMonitor();

  // Each command is created here; the handlers are set by their owners.
  Command& XPFileNew = add("XPFileNew");
  Command& XPFileOpen = add("XPFileOpen");
  Command& XPFileSave = add("XPFileSave");
  Command& XPEditCut = add("XPEditCut");
  Command& XPEditCopy = add("XPEditCopy");
  Command& XPEditPaste = add("XPEditPaste");
  Command& XPShowBrowser = add("XPShowBrowser");
  Command& XPShowBatch = add("XPShowBatch");
  Command& XPToggleLogr = add("XPToggleLogr");
  Command& XPShowOptions = add("XPShowOptions");
  Command& XPToggleClipboardMonitor = add("XPToggleClipboardMonitor");
  Command& XPCreateSnapshot = add("XPCreateSnapshot");
  Command& XPCreateSnapshots = add("XPCreateSnapshots");
  // Drops the running batch's waiting addresses; enabled while one runs.
  Command& XPStopBatch = add("XPStopBatch");
  // Opens SaveDirectory in the desktop's file manager.
  Command& XPOpenOutputFolder = add("XPOpenOutputFolder");
  Command& FileNew = add("FileNew");
  Command& FileOpen = add("FileOpen");
  Command& FileSave = add("FileSave");
  Command& FileSaveAs = add("FileSaveAs");
  Command& FileExit = add("FileExit");
  Command& EditCut = add("EditCut");
  Command& EditCopy = add("EditCopy");
  Command& EditPaste = add("EditPaste");
  Command& ShowOptions = add("ShowOptions");
  Command& HelpAbout = add("HelpAbout");
  Command& ShowBrowser = add("ShowBrowser");
  Command& ShowBatch = add("ShowBatch");
  Command& ToggleClipboardMonitor = add("ToggleClipboardMonitor");
  // Commands that carry texts but are offered nowhere.
  Command& XPFileSaveAs = add("XPFileSaveAs");
  Command& XPFileSend = add("XPFileSend");
  Command& XPFileExit = add("XPFileExit");
  Command& XPShowLogr = add("XPShowLogr");
  Command& XPCloseLogr = add("XPCloseLogr");
  Command& XPHelpAbout = add("XPHelpAbout");
  Command& FileSend = add("FileSend");

  ComponentText MenuFile, MenuEdit, MenuExtra, MenuHelp;
  // Title and filter ("description|pattern" pairs) of the batch file dialogs.
  ComponentText OpenDialog, SaveDialog, SaveAnyDialog;

  // Called by the start-up timer with the checked state of the clipboard command.
  std::function<void()> startHttpService;
  std::function<void(bool)> switchClipboardMonitor;

  // Copies the string table's texts onto the menus, file dialogs and commands.
  void ApplyStringTable();

 private:
  Command& add(const std::string& name);

  const Localization& localization_;

  Timer startupTimer_;
};

}  // namespace vistrel

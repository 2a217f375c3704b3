#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/Command.h"
#include "app/Timer.h"

namespace vistrel {

// The command module: every command of the toolbar, the task pane and the
// menus, and the start-up timer that switches the services on once the main
// loop runs.
class TModule {
  // Declared first: the command members below are made from them.
  std::map<std::string, std::unique_ptr<Command>> commands_;
  std::vector<std::string> order_;
  std::vector<Command*> viewGroup_;

 public:
  TModule();

  Command& command(const std::string& name);
  const std::vector<std::string>& commandNames() const { return order_; }

  // Start-up timer: 1000 ms, one tick, off when created.
  Timer Timer1{1000, false};
  void Timer1Timer();
  void XPToggleClipboardMonitorExecute();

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

  // Called by the start-up timer with the checked state of the clipboard command.
  std::function<void()> startHttpService;
  std::function<void(bool)> switchClipboardMonitor;

 private:
  Command& add(const std::string& name);
  void LocalizeModule();
};

extern TModule* Module;

}  // namespace vistrel

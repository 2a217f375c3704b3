#pragma once

#include <gtkmm/clipboard.h>
#include <gtkmm/window.h>
#include <sigc++/trackable.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "intake/BatchFile.h"

namespace vistrel {

class CommandSet;
class Localization;
class MainWindow;

// The dialogs of the batch list commands. The program shows GTK dialogs;
// tests install their own answers.
class BatchFileDialogs {
 public:
  enum class Answer { yes, no, cancel };
  virtual ~BatchFileDialogs() = default;
  virtual std::optional<std::string> ChooseOpen(Gtk::Window& parent) = 0;
  // proposed: the current file name (the untitled name or a full path);
  // folder: the folder to start in when the proposal has none.
  virtual std::optional<std::string> ChooseSave(Gtk::Window& parent, const std::string& proposed,
                                                const std::string& folder) = 0;
  virtual Answer ConfirmOverwrite(Gtk::Window& parent, const std::string& question) = 0;
  // Before quitting with a changed list: yes saves, no discards, cancel stays.
  virtual Answer AskSaveChanges(Gtk::Window& parent, const std::string& question) = 0;
};

// Titled, filtered and labelled with the commands' and the string table's texts.
std::unique_ptr<BatchFileDialogs> MakeGtkBatchFileDialogs(const CommandSet& commands,
                                                          const Localization& texts);

// What a drop onto the batch list offers: local files, text, or neither.
struct DroppedData {
  std::vector<std::string> files;
  std::optional<std::string> text;
};

// Fills the main window's batch list: its file commands (New, Open, Save,
// Save As) and change handling, the clipboard monitor and the drop target.
class BatchIntake : public sigc::trackable {
 public:
  BatchIntake(CommandSet& commands, MainWindow& window, const Localization& texts);
  ~BatchIntake();
  BatchIntake(const BatchIntake&) = delete;
  BatchIntake& operator=(const BatchIntake&) = delete;

  void OnFileNew();
  void OnFileOpen();
  void OnFileSave();
  void OnFileSaveAs();
  void OnBatchChanged();

  // The batch list's current file: a full path, or the untitled name of the
  // current language ("Unbenannt").
  const std::string& fileName() const { return fileName_; }
  // The folder the Save As dialog starts in, set by New.
  const std::string& saveFolder() const { return saveFolder_; }
  void setDialogs(std::unique_ptr<BatchFileDialogs> dialogs) { dialogs_ = std::move(dialogs); }

  // Clipboard monitor on the CLIPBOARD selection.
  void SwitchClipboardMonitor(bool on);
  bool ClipboardMonitorOn() const { return ownerChange_.connected(); }
  void OnClipboardOwnerChange();
  // The main window became active (true) or another program did (false).
  void ActivationChanged(bool active);

  // A drop onto the batch list; throws "Drop data object not supported" for
  // data that is neither files nor text, after which the drop target fails
  // the drop without a message.
  void OnDrop(const DroppedData& data);

  // The batch list's text.
  std::string batchText() const;
  // The list differs from what was last opened, saved or started new.
  bool unsaved() const { return batchText() != savedText_; }
  // Whether the program may quit: a changed list is asked about first
  // (save, discard, cancel), as text editors do.
  bool MayQuit();
  // Appends lines (LF between them) at the end of the batch list.
  void AppendBatchLines(const std::string& lines);
  // Appends the addresses in a text that the batch list does not hold yet.
  void AppendNewAddresses(const std::string& text);

 private:
  void ConnectDropTarget();
  void OnClipboardText(const Glib::ustring& text);

  CommandSet& commands_;
  MainWindow& window_;
  const Localization& texts_;
  std::string fileName_;
  // How the current file was written; Save writes it the same way.
  BatchFileForm fileForm_;
  std::string saveFolder_;
  std::string savedText_;
  std::unique_ptr<BatchFileDialogs> dialogs_;
  Glib::RefPtr<Gtk::Clipboard> clipboard_;
  sigc::connection ownerChange_;
  std::vector<sigc::connection> connections_;
  // Gone with the object: a handler that was put off finds it ended.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vistrel

#include "app/BatchIntake.h"

#include <glib.h>
#include <gtkmm/filechooserdialog.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/selectiondata.h>

#include <algorithm>

#include "app/AccessibleNames.h"
#include "app/CommandSet.h"
#include "app/DialogLooks.h"
#include "app/ErrorWording.h"
#include "app/MainWindow.h"
#include "app/Mnemonics.h"
#include "app/StringTable.h"
#include "base/Error.h"
#include "base/ErrorGuard.h"
#include "base/Log.h"
#include "intake/AddressIntake.h"
#include "intake/BatchFile.h"
#include "intake/TextLines.h"

namespace vistrel {

namespace {

constexpr const char* kUriList = "text/uri-list";

// Looks at the last path element only, so "/a.b/list" has no extension although its folder has a
// dot. A dot at any place in the name counts, even the first or last character.
bool HasExtension(const std::string& path) {
  gchar* base = g_path_get_basename(path.c_str());
  const bool dot = std::string(base).find('.') != std::string::npos;
  g_free(base);
  return dot;
}

// Keeps empty parts: n separators give n + 1 parts, so "a;;b" yields "a", "" and "b", and an empty
// text yields one empty part.
std::vector<std::string> SplitOn(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1) {
    parts.push_back(text.substr(start, at - start));
  }
  parts.push_back(text.substr(start));
  return parts;
}

// A filter text as the string table holds it: "description|pattern" pairs,
// several patterns of one pair separated by ';'.
void AddFilters(Gtk::FileChooser& chooser, const std::string& text) {
  // "Text|*.txt;*.lst|All|*" splits into four parts and gives two filters, the first with two
  // patterns. The bound i + 1 skips a last description that has no pattern.
  const std::vector<std::string> parts = SplitOn(text, '|');
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    auto filter = Gtk::FileFilter::create();
    filter->set_name(parts[i]);
    for (const std::string& pattern : SplitOn(parts[i + 1], ';')) filter->add_pattern(pattern);
    chooser.add_filter(filter);
  }
}

class GtkBatchFileDialogs : public BatchFileDialogs {
 public:
  GtkBatchFileDialogs(const CommandSet& commands, const Localization& texts)
      : commands_(commands), texts_(texts) {}

  std::optional<std::string> ChooseOpen(Gtk::Window& parent) override {
    HideTooltips();
    Gtk::FileChooserDialog dialog(parent, commands_.OpenDialog.caption,
                                  Gtk::FILE_CHOOSER_ACTION_OPEN);
    FitFileChooser(dialog);
    dialog.add_button(Caption(StringId::OptionsCancel), Gtk::RESPONSE_CANCEL);
    dialog.add_button(Caption(StringId::FileOpen), Gtk::RESPONSE_ACCEPT);
    dialog.set_default_response(Gtk::RESPONSE_ACCEPT);
    AddFilters(dialog, commands_.OpenDialog.hint);
    if (dialog.run() != Gtk::RESPONSE_ACCEPT) return std::nullopt;
    // An existing file "list" is opened under that very name; only if there is none does it become
    // "list.txt".
    std::string name = dialog.get_filename();
    // A name typed without extension means the text file of that name.
    if (!HasExtension(name) && !g_file_test(name.c_str(), G_FILE_TEST_EXISTS)) name += ".txt";
    return name;
  }

  std::optional<std::string> ChooseSave(Gtk::Window& parent, const std::string& proposed,
                                        const std::string& folder) override {
    HideTooltips();
    Gtk::FileChooserDialog dialog(parent, commands_.SaveDialog.caption,
                                  Gtk::FILE_CHOOSER_ACTION_SAVE);
    FitFileChooser(dialog);
    dialog.add_button(Caption(StringId::OptionsCancel), Gtk::RESPONSE_CANCEL);
    dialog.add_button(Caption(StringId::FileSave), Gtk::RESPONSE_ACCEPT);
    dialog.set_default_response(Gtk::RESPONSE_ACCEPT);
    AddFilters(dialog, commands_.SaveDialog.hint);
    // The program asks its own overwrite question.
    dialog.set_do_overwrite_confirmation(false);
    // A full path preselects its own folder and name. The untitled name has no folder, so
    // saveFolder_ supplies one; that is empty until the first New, and then GTK picks the folder.
    if (g_path_is_absolute(proposed.c_str())) {
      dialog.set_filename(proposed);
    } else {
      if (!folder.empty()) dialog.set_current_folder(folder);
      dialog.set_current_name(proposed);
    }
    if (dialog.run() != Gtk::RESPONSE_ACCEPT) return std::nullopt;
    std::string name = dialog.get_filename();
    // Completed before returning, so that OnFileSaveAs tests and asks about the name really
    // written: "list" is checked as "list.txt".
    if (!HasExtension(name)) name += ".txt";
    return name;
  }

  Answer ConfirmOverwrite(Gtk::Window& parent, const std::string& question) override {
    return Ask(parent, question, StringId::AnswerYes, StringId::AnswerNo, StringId::OptionsCancel);
  }

  Answer AskSaveChanges(Gtk::Window& parent, const std::string& question) override {
    return Ask(parent, question, StringId::AnswerSave, StringId::AnswerDiscard,
               StringId::AnswerCancel);
  }

 private:
  Answer Ask(Gtk::Window& parent, const std::string& question, StringId yes, StringId no,
             StringId cancel) {
    HideTooltips();
    Gtk::MessageDialog box(parent, question, false, Gtk::MESSAGE_QUESTION, Gtk::BUTTONS_NONE, true);
    SetMessageBoxTitle(box, "Vistrel");
    box.add_button(Caption(yes), Gtk::RESPONSE_YES);
    box.add_button(Caption(no), Gtk::RESPONSE_NO);
    box.add_button(Caption(cancel), Gtk::RESPONSE_CANCEL);
    box.set_default_response(Gtk::RESPONSE_YES);
    switch (box.run()) {
      case Gtk::RESPONSE_YES:
        return Answer::yes;
      case Gtk::RESPONSE_NO:
        return Answer::no;
      default:
        return Answer::cancel;
    }
  }

  // A button text with "&" marking its mnemonic, as GTK writes it.
  std::string Caption(StringId id) const { return MnemonicCaption(texts_.Text(id)); }

  const CommandSet& commands_;
  const Localization& texts_;
};

// The data of a drop as the batch list takes it: local files by their
// paths, any other address as text.
DroppedData FromSelection(const Gtk::SelectionData& selection) {
  DroppedData data;
  if (selection.get_target() == kUriList) {
    std::string text;
    for (const auto& uri : selection.get_uris()) {
      gchar* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
      if (path) {
        data.files.emplace_back(path);
        text += path;
        g_free(path);
      } else {
        text += uri;
      }
      text += "\r\n";
    }
    // OnDrop reads this text only when files is empty.
    data.text = text;
    return data;
  }
  // A negative length means the transfer failed. The text then stays unset, which OnDrop rejects,
  // whereas an empty but delivered text is accepted and adds nothing.
  if (selection.get_length() >= 0) data.text = selection.get_text();
  return data;
}

}  // namespace

std::unique_ptr<BatchFileDialogs> MakeGtkBatchFileDialogs(const CommandSet& commands,
                                                          const Localization& texts) {
  return std::make_unique<GtkBatchFileDialogs>(commands, texts);
}

BatchIntake::BatchIntake(CommandSet& commands, MainWindow& window, const Localization& texts)
    : commands_(commands),
      window_(window),
      texts_(texts),
      fileName_(texts.Text(StringId::Untitled)),
      dialogs_(MakeGtkBatchFileDialogs(commands, texts)) {
  // Opening and saving show file dialogs.
  auto bind = [](Command& command, void (BatchIntake::*handler)(), BatchIntake* self) {
    std::weak_ptr<bool> alive = self->alive_;
    command.setOnExecute([self, handler, alive] {
      RunModal([self, handler, alive] {
        if (!alive.expired()) (self->*handler)();
      });
    });
  };
  bind(commands_.XPFileNew, &BatchIntake::OnFileNew, this);
  bind(commands_.FileNew, &BatchIntake::OnFileNew, this);
  bind(commands_.XPFileOpen, &BatchIntake::OnFileOpen, this);
  bind(commands_.FileOpen, &BatchIntake::OnFileOpen, this);
  bind(commands_.XPFileSave, &BatchIntake::OnFileSave, this);
  bind(commands_.FileSave, &BatchIntake::OnFileSave, this);
  bind(commands_.FileSaveAs, &BatchIntake::OnFileSaveAs, this);
  commands_.switchClipboardMonitor = [this](bool on) { SwitchClipboardMonitor(on); };

  clipboard_ = Gtk::Clipboard::get(GDK_SELECTION_CLIPBOARD);
  connections_.push_back(window_.batchList().get_buffer()->signal_changed().connect(
      [this] { Guard([this] { OnBatchChanged(); }); }));
  connections_.push_back(window_.property_is_active().signal_changed().connect(
      [this] { Guard([this] { ActivationChanged(window_.is_active()); }); }));
  ConnectDropTarget();
  OnBatchChanged();
  window_.setCloseQuestion([this] { return MayQuit(); });
}

BatchIntake::~BatchIntake() {
  window_.setCloseQuestion(nullptr);
  ownerChange_.disconnect();
  for (auto& connection : connections_) connection.disconnect();
  commands_.switchClipboardMonitor = nullptr;
  for (Command* command :
       {&commands_.XPFileNew, &commands_.FileNew, &commands_.XPFileOpen, &commands_.FileOpen,
        &commands_.XPFileSave, &commands_.FileSave, &commands_.FileSaveAs}) {
    command->setOnExecute(nullptr);
  }
}

std::string BatchIntake::batchText() const {
  return window_.batchList().get_buffer()->get_text(true);
}

// ---- batch list files ----------------------------------------------------------

void BatchIntake::OnFileNew() {
  saveFolder_ = DocumentsFolder();
  fileName_ = texts_.Text(StringId::Untitled);
  fileForm_ = BatchFileForm{};
  window_.batchList().get_buffer()->set_text("");
  savedText_.clear();
}

void BatchIntake::OnFileOpen() {
  const auto chosen = dialogs_->ChooseOpen(window_);
  if (!chosen) return;
  // The name is taken before reading, so a failed read still shows it.
  fileName_ = *chosen;
  fileForm_ = BatchFileForm{};
  BatchFileText file;
  WordErrors(texts_, [&] { file = ReadBatchFile(*chosen); });
  fileForm_ = file.form;
  window_.batchList().get_buffer()->set_text(file.text);
  savedText_ = batchText();
}

void BatchIntake::OnFileSave() {
  if (fileName_.empty() || fileName_ == texts_.Text(StringId::Untitled)) {
    OnFileSaveAs();
    return;
  }
  const std::string text = batchText();
  WordErrors(texts_, [&] { WriteBatchFile(fileName_, text, fileForm_); });
  savedText_ = text;
}

void BatchIntake::OnFileSaveAs() {
  const auto chosen = dialogs_->ChooseSave(window_, fileName_, saveFolder_);
  if (!chosen) return;
  if (g_file_test(chosen->c_str(), G_FILE_TEST_EXISTS)) {
    const auto answer = dialogs_->ConfirmOverwrite(
        window_, FormatMessage(texts_.Text(StringId::ConfirmOverwrite), *chosen));
    if (answer != BatchFileDialogs::Answer::yes) return;
  }
  fileName_ = *chosen;
  const std::string text = batchText();
  WordErrors(texts_, [&] { WriteBatchFile(*chosen, text, fileForm_); });
  savedText_ = text;
}

bool BatchIntake::MayQuit() {
  if (!unsaved()) return true;
  switch (dialogs_->AskSaveChanges(window_, texts_.Text(StringId::AskSaveBatch))) {
    case BatchFileDialogs::Answer::yes:
      OnFileSave();
      // A save dialog closed without a name keeps the program open.
      return !unsaved();
    case BatchFileDialogs::Answer::no:
      return true;
    case BatchFileDialogs::Answer::cancel:
      break;
  }
  return false;
}

// Counts characters, so even a single blank line enables the command. Typing calls this at each
// edit, but setEnabled passes on only a real change between empty and filled.
void BatchIntake::OnBatchChanged() {
  commands_.XPCreateSnapshot.setEnabled(window_.batchList().get_buffer()->size() > 0);
}

// ---- appending -------------------------------------------------------------------

void BatchIntake::AppendBatchLines(const std::string& lines) {
  if (lines.empty()) return;
  auto buffer = window_.batchList().get_buffer();
  const std::string text = AppendedLines(batchText(), lines);
  buffer->insert(buffer->end(), text);
}

void BatchIntake::AppendNewAddresses(const std::string& text) {
  AppendBatchLines(NewAddresses(batchText(), text));
}

// ---- clipboard monitor -------------------------------------------------------------

void BatchIntake::SwitchClipboardMonitor(bool on) {
  // The connection itself is the on/off state. Connecting twice would overwrite ownerChange_,
  // leaving the first handler running with no way to disconnect it here.
  if (on == ClipboardMonitorOn()) return;
  if (on) {
    ownerChange_ = clipboard_->signal_owner_change().connect(
        [this](GdkEventOwnerChange*) { Guard([this] { OnClipboardOwnerChange(); }); });
  } else {
    ownerChange_.disconnect();
  }
}

// Losing focus starts the monitor only if its command is checked; gaining focus stops it in any
// case, so what is copied while the window is active is not collected.
void BatchIntake::ActivationChanged(bool active) {
  if (active) {
    SwitchClipboardMonitor(false);
  } else if (commands_.XPToggleClipboardMonitor.checked()) {
    SwitchClipboardMonitor(true);
  }
}

// The answer arrives later, perhaps after destruction. As the class is a sigc::trackable, the slot
// made by mem_fun becomes empty then and calls nothing.
void BatchIntake::OnClipboardOwnerChange() {
  Log("ClipBoard Changed", 7);
  // Asked without a nested main loop; the answer comes back through it.
  clipboard_->request_text(sigc::mem_fun(*this, &BatchIntake::OnClipboardText));
}

void BatchIntake::OnClipboardText(const Glib::ustring& text) {
  // A clipboard without text answers with an empty text, which holds no
  // address either.
  Guard([&] { AppendNewAddresses(text); });
}

// ---- drop target --------------------------------------------------------------------

void BatchIntake::OnDrop(const DroppedData& data) {
  // The views point into data.files, which must stay unchanged until JoinLines has built its
  // string.
  std::vector<std::string_view> files(data.files.begin(), data.files.end());
  AppendBatchLines(JoinLines(files, "\n"));
  std::string text;
  if (!data.files.empty()) {
    for (const auto& file : data.files) text += file + "\r\n";
  } else if (data.text) {
    text = *data.text;
  } else {
    throw Error("Drop data object not supported");
  }
  // Reads the list anew, so the paths appended above are already part of what the text is compared
  // with.
  AppendNewAddresses(text);
}

void BatchIntake::ConnectDropTarget() {
  Gtk::TextView& edit = window_.batchList();
  std::vector<Gtk::TargetEntry> targets = {Gtk::TargetEntry(kUriList)};
  // With only the highlight default set, GTK neither answers motion nor fetches data nor finishes
  // the drop; the three handlers below must do so.
  edit.drag_dest_set(targets, Gtk::DEST_DEFAULT_HIGHLIGHT, Gdk::ACTION_COPY);
  edit.drag_dest_add_text_targets();

  // Handlers run before the text view's own, which would insert the text at
  // the pointer; they end each signal so that the view never sees the drop.
  connections_.push_back(edit.signal_drag_motion().connect(
      [](const Glib::RefPtr<Gdk::DragContext>& context, int, int, guint time) {
        context->drag_status(Gdk::ACTION_COPY, time);
        return true;
      },
      false));
  connections_.push_back(edit.signal_drag_drop().connect(
      [this, &edit](const Glib::RefPtr<Gdk::DragContext>& context, int, int, guint time) {
        const auto offered = context->list_targets();
        // A source that offers both kinds is asked for the URI list, since only that lets
        // FromSelection tell files from text.
        const bool files = std::find(offered.begin(), offered.end(), kUriList) != offered.end();
        const std::string target =
            files ? kUriList : std::string(edit.drag_dest_find_target(context));
        // GTK names the missing target "NONE". OnDrop without data throws, so the drag is finished
        // as failed and the source is not left waiting.
        if (target.empty() || target == "NONE") {
          bool ok = true;
          try {
            OnDrop({});
          } catch (const std::exception&) {
            ok = false;
          }
          context->drag_finish(ok, false, time);
        } else {
          // Only requests the data; the drag-data-received handler gets it and calls drag_finish.
          edit.drag_get_data(context, target, time);
        }
        return true;
      },
      false));
  connections_.push_back(edit.signal_drag_data_received().connect(
      [this, &edit](const Glib::RefPtr<Gdk::DragContext>& context, int, int,
                    const Gtk::SelectionData& selection, guint, guint time) {
        // This signal has no return value that could end it, so the emission is stopped by name.
        g_signal_stop_emission_by_name(edit.gobj(), "drag-data-received");
        bool ok = true;
        // A drop that fails is reported to the drag source only.
        try {
          OnDrop(FromSelection(selection));
        } catch (const std::exception&) {
          ok = false;
        }
        // The second argument is false because the drop is a copy: the source must not delete its
        // data.
        context->drag_finish(ok, false, time);
      },
      false));
}

}  // namespace vistrel

/*
 * Keeps cut, copy and paste in step with focus, selection and clipboard. Focus, mark and text
 * signals lead to UpdateEnabled, which works everything out afresh from Target(). A new clipboard
 * owner leads to AskClipboard, whose later answer is kept in clipboardHasText_ and then passes
 * through UpdateEnabled too. Cut, Copy and Paste look up the target again and do nothing without
 * one.
 */
#include "app/EditCommands.h"

#include <algorithm>

#include "app/CommandSet.h"

namespace vistrel {

EditCommands::EditCommands(CommandSet& commands, Gtk::Window& window,
                           std::vector<Gtk::TextView*> fields)
    : commands_(commands),
      window_(window),
      fields_(std::move(fields)),
      clipboard_(Gtk::Clipboard::get(GDK_SELECTION_CLIPBOARD)) {
  for (Command* c : {&commands_.XPEditCut, &commands_.EditCut}) c->setOnExecute([this] { Cut(); });
  for (Command* c : {&commands_.XPEditCopy, &commands_.EditCopy})
    c->setOnExecute([this] { Copy(); });
  for (Command* c : {&commands_.XPEditPaste, &commands_.EditPaste}) {
    c->setOnExecute([this] { Paste(); });
  }
  // Connected to run after GTK's own handler, so Target() already sees the new focus. A mem_fun
  // slot on a trackable object disconnects itself when the object dies.
  window_.signal_set_focus().connect(
      sigc::hide(sigc::mem_fun(*this, &EditCommands::UpdateEnabled)));
  for (Gtk::TextView* field : fields_) {
    // The selection moves with the insert and selection_bound marks.
    field->get_buffer()->signal_mark_set().connect(
        sigc::hide(sigc::hide(sigc::mem_fun(*this, &EditCommands::UpdateEnabled))));
    field->get_buffer()->signal_changed().connect(
        sigc::mem_fun(*this, &EditCommands::UpdateEnabled));
  }
  clipboard_->signal_owner_change().connect(
      sigc::hide(sigc::mem_fun(*this, &EditCommands::AskClipboard)));
  UpdateEnabled();
  // Until the answer comes, clipboardHasText_ is false and paste stays disabled.
  AskClipboard();
}

Gtk::TextView* EditCommands::Target() const {
  // get_focus() is not const in gtkmm, hence the cast; nothing is changed.
  Gtk::Widget* focus = const_cast<Gtk::Window&>(window_).get_focus();
  auto it = std::find(fields_.begin(), fields_.end(), focus);
  return it == fields_.end() ? nullptr : *it;
}

void EditCommands::AskClipboard() {
  // Asked without waiting: the answer arrives through the main loop.
  // The answer may come after this object is gone; it then goes nowhere.
  std::weak_ptr<bool> alive = alive_;
  // A lambda is not tracked by sigc as the mem_fun slots are, so it carries the weak pointer and
  // tests it before touching a member.
  clipboard_->request_targets([this, alive](const std::vector<Glib::ustring>& targets) {
    if (alive.expired()) return;
    std::vector<GdkAtom> atoms;
    for (const auto& t : targets) atoms.push_back(gdk_atom_intern(t.c_str(), FALSE));
    clipboardHasText_ =
        !atoms.empty() && gtk_targets_include_text(atoms.data(), static_cast<int>(atoms.size()));
    UpdateEnabled();
  });
}

void EditCommands::UpdateEnabled() {
  Gtk::TextView* target = Target();
  const bool selected = target && target->get_buffer()->get_has_selection();
  const bool editable = target && target->get_editable();
  // Selected text in a read-only field enables copy but not cut.
  for (Command* c : {&commands_.XPEditCut, &commands_.EditCut}) c->setEnabled(selected && editable);
  for (Command* c : {&commands_.XPEditCopy, &commands_.EditCopy}) c->setEnabled(selected);
  for (Command* c : {&commands_.XPEditPaste, &commands_.EditPaste}) {
    c->setEnabled(editable && clipboardHasText_);
  }
}

void EditCommands::Cut() {
  if (Gtk::TextView* target = Target()) {
    // The flag is the default for text without an editable tag, so a read-only field keeps its
    // text.
    target->get_buffer()->cut_clipboard(clipboard_, target->get_editable());
  }
}

void EditCommands::Copy() {
  if (Gtk::TextView* target = Target()) target->get_buffer()->copy_clipboard(clipboard_);
}

void EditCommands::Paste() {
  if (Gtk::TextView* target = Target()) {
    target->get_buffer()->paste_clipboard(clipboard_, target->get_editable());
  }
}

}  // namespace vistrel

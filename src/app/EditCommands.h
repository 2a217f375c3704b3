#pragma once

#include <gtkmm/clipboard.h>
#include <gtkmm/textview.h>
#include <gtkmm/window.h>
#include <sigc++/trackable.h>

#include <memory>
#include <vector>

namespace vistrel {

class CommandSet;

// Cut, copy and paste of the toolbar and the Edit menu, acting on whichever
// of the window's multi-line text fields has the focus. Cut and copy are
// enabled while text is selected there (cut only where the field may be
// edited), paste while the clipboard holds text and the field may be edited.
class EditCommands : public sigc::trackable {
 public:
  EditCommands(CommandSet& commands, Gtk::Window& window, std::vector<Gtk::TextView*> fields);
  EditCommands(const EditCommands&) = delete;
  EditCommands& operator=(const EditCommands&) = delete;

  void Cut();
  void Copy();
  void Paste();
  void UpdateEnabled();

 private:
  Gtk::TextView* Target() const;
  void AskClipboard();

  CommandSet& commands_;
  Gtk::Window& window_;
  std::vector<Gtk::TextView*> fields_;
  Glib::RefPtr<Gtk::Clipboard> clipboard_;
  bool clipboardHasText_ = false;
  // Expires with this object, so late clipboard answers find it gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vistrel

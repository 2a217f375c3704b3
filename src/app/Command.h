#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vistrel {

// The tooltip part of a "short|long" hint: the text before the first "|".
std::string ShortHint(const std::string& hint);

// A user command: the state that toolbar buttons, menu items and task-pane
// items show, and the handler they run. Widgets bind to a command and follow
// its changes; the command knows nothing of widgets.
class Command {
 public:
  explicit Command(std::string name) : name_(std::move(name)) {}
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  const std::string& name() const { return name_; }

  const std::string& caption() const { return caption_; }
  void setCaption(std::string caption);
  // "short|long": the tooltip is the short part, status panel 0 gets the long one.
  const std::string& hint() const { return hint_; }
  void setHint(std::string hint);
  std::string shortHint() const;
  std::string longHint() const;

  const std::string& iconName() const { return iconName_; }
  void setIconName(std::string iconName);
  const std::string& shortcut() const { return shortcut_; }
  void setShortcut(std::string accelerator);

  bool checked() const { return checked_; }
  void setChecked(bool checked);
  bool enabled() const { return enabled_; }
  void setEnabled(bool enabled);
  bool visible() const { return visible_; }
  void setVisible(bool visible);
  // Commands of one group above 0 are exclusive: checking one unchecks the others.
  int group() const { return group_; }
  void setGroup(int group, std::vector<Command*>* members);

  void setOnExecute(std::function<void()> handler) { onExecute_ = std::move(handler); }
  // Runs the handler inside the error guard; a disabled command does nothing.
  void Execute();

  // Called after every change of the shown state.
  void addListener(std::function<void()> listener) { listeners_.push_back(std::move(listener)); }

 private:
  void changed();

  std::string name_;
  std::string caption_;
  std::string hint_;
  std::string iconName_;
  std::string shortcut_;
  bool checked_ = false;
  bool enabled_ = true;
  bool visible_ = true;
  int group_ = 0;
  std::vector<Command*>* groupMembers_ = nullptr;
  std::function<void()> onExecute_;
  std::vector<std::function<void()>> listeners_;
};

}  // namespace vistrel

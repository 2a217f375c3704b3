/*
 * Holds the state of a command and calls its listeners after a change, so that whatever displays
 * it can follow. Most setters ignore an equal value; Execute does nothing while the command is
 * disabled or has no handler.
 */
#include "app/Command.h"

#include "base/ErrorGuard.h"

namespace vistrel {

void Command::setCaption(std::string caption) {
  if (caption == caption_) return;
  caption_ = std::move(caption);
  changed();
}

void Command::setHint(std::string hint) {
  if (hint == hint_) return;
  hint_ = std::move(hint);
  changed();
}

// "Open|Opens a file" gives "Open" here and "Opens a file" from longHint; without a bar both
// return the whole hint.
std::string ShortHint(const std::string& hint) { return hint.substr(0, hint.find('|')); }

std::string Command::shortHint() const { return ShortHint(hint_); }

std::string Command::longHint() const {
  const auto bar = hint_.find('|');
  return bar == std::string::npos ? hint_ : hint_.substr(bar + 1);
}

void Command::setIconName(std::string iconName) {
  iconName_ = std::move(iconName);
  changed();
}

void Command::setShortcut(std::string accelerator) {
  shortcut_ = std::move(accelerator);
  changed();
}

void Command::setChecked(bool checked) {
  if (checked == checked_) return;
  checked_ = checked;
  // Checking one member unchecks the others. Those calls pass false and skip this block, so the
  // recursion ends after one level.
  if (checked_ && group_ > 0 && groupMembers_) {
    for (Command* other : *groupMembers_) {
      if (other != this) other->setChecked(false);
    }
  }
  changed();
}

void Command::setEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  changed();
}

void Command::setVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  changed();
}

void Command::setGroup(int group, std::vector<Command*>* members) {
  group_ = group;
  groupMembers_ = members;
  if (members) members->push_back(this);
}

void Command::Execute() {
  if (!enabled_ || !onExecute_) return;
  Guard(onExecute_);
}

void Command::changed() {
  for (const auto& listener : listeners_) listener();
}

}  // namespace vistrel

#include "app/CommandBinding.h"

#include <gtkmm/accellabel.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/togglebutton.h>
#include <gtkmm/toggletoolbutton.h>
#include <gtkmm/toolbutton.h>

#include <memory>

#include "app/AccessibleNames.h"
#include "app/Mnemonics.h"

namespace vistrel {

namespace {

void ShowHintOnHover(Gtk::Widget& widget, Command& command, const HintSink& hints) {
  if (!hints) return;
  widget.add_events(Gdk::ENTER_NOTIFY_MASK);
  widget.signal_enter_notify_event().connect([&command, hints](GdkEventCrossing*) {
    if (!command.hint().empty()) hints(command.longHint());
    return false;
  });
}

// A toolbar item has no window of its own: the pointer enters the button
// inside it.
void ShowToolHintOnHover(Gtk::ToolButton& button, Command& command, const HintSink& hints) {
  if (Gtk::Widget* inner = button.get_child()) ShowHintOnHover(*inner, command, hints);
}

}  // namespace

bool ParseShortcut(const std::string& shortcut, guint& key, Gdk::ModifierType& modifiers) {
  if (shortcut.empty()) return false;
  GdkModifierType mods = GdkModifierType(0);
  gtk_accelerator_parse(shortcut.c_str(), &key, &mods);
  modifiers = static_cast<Gdk::ModifierType>(mods);
  return key != 0;
}

namespace {

// Caption, image, tooltip and states of a command on a toolbar button. The
// button shows only its image, so it is known by its tooltip.
void ShowOnToolButton(Gtk::ToolButton& button, const Command& command) {
  const std::string name = command.shortHint().empty() ? command.caption() : command.shortHint();
  button.set_label(command.caption());
  SetToolButtonName(button, name);
  button.set_icon_name(command.iconName());
  button.set_tooltip_text(name);
  button.set_sensitive(command.enabled());
  button.set_visible(command.visible());
}

// Caption, image, tooltip and enabled state of a command on a task-pane item.
void ShowOnTaskItem(Gtk::Button& button, Gtk::Image& image, const Command& command) {
  button.set_label(command.caption());
  SetAccessibleName(button, command.caption());
  image.set_from_icon_name(command.iconName(), Gtk::ICON_SIZE_BUTTON);
  if (!command.shortHint().empty()) button.set_tooltip_text(command.shortHint());
  button.set_sensitive(command.enabled());
}

Gtk::Image& TaskItemImage(Gtk::Button& button) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  button.set_image(*image);
  button.set_always_show_image(true);
  button.set_relief(Gtk::RELIEF_NONE);
  return *image;
}

}  // namespace

void BindToolButton(Gtk::ToolButton& button, Command& command, const HintSink& hints) {
  auto update = [&button, &command] { ShowOnToolButton(button, command); };
  update();
  command.addListener(update);
  button.signal_clicked().connect([&command] { command.Execute(); });
  ShowToolHintOnHover(button, command, hints);
}

void BindToggleToolButton(Gtk::ToggleToolButton& button, Command& command, const HintSink& hints) {
  // The command's handler owns the checked state: a click executes it and the
  // button then shows whatever state the handler left.
  auto syncing = std::make_shared<bool>(false);
  auto update = [&button, &command, syncing] {
    ShowOnToolButton(button, command);
    *syncing = true;
    button.set_active(command.checked());
    *syncing = false;
  };
  update();
  command.addListener(update);
  button.signal_toggled().connect([&button, &command, syncing] {
    if (*syncing) return;
    command.Execute();
    *syncing = true;
    button.set_active(command.checked());
    *syncing = false;
  });
  ShowToolHintOnHover(button, command, hints);
}

void BindTaskItem(Gtk::Button& button, Command& command, const HintSink& hints) {
  Gtk::Image& image = TaskItemImage(button);
  auto update = [&button, &image, &command] { ShowOnTaskItem(button, image, command); };
  update();
  command.addListener(update);
  ShowHintOnHover(button, command, hints);
}

void BindTaskToggle(Gtk::ToggleButton& button, Command& command, const HintSink& hints) {
  Gtk::Image& image = TaskItemImage(button);
  // As on the toolbar, the handler owns the checked state; the button is
  // pressed while the command is checked.
  auto syncing = std::make_shared<bool>(false);
  auto update = [&button, &image, &command, syncing] {
    ShowOnTaskItem(button, image, command);
    *syncing = true;
    button.set_active(command.checked());
    *syncing = false;
  };
  update();
  command.addListener(update);
  button.signal_toggled().connect([&button, &command, syncing] {
    if (*syncing) return;
    command.Execute();
    *syncing = true;
    button.set_active(command.checked());
    *syncing = false;
  });
  ShowHintOnHover(button, command, hints);
}

void BindMenuItem(Gtk::MenuItem& item, Command& command, const HintSink& hints) {
  // The picture, the caption and the shortcut side by side, as menus show them.
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  auto* image = Gtk::make_managed<Gtk::Image>();
  // Items without a picture keep its room, so their captions line up.
  image->set_size_request(16, 16);
  auto* label = Gtk::make_managed<Gtk::AccelLabel>();
  label->set_xalign(0);
  label->set_use_underline(true);
  guint key = 0;
  Gdk::ModifierType modifiers;
  if (ParseShortcut(command.shortcut(), key, modifiers)) label->set_accel(key, modifiers);
  row->pack_start(*image, Gtk::PACK_SHRINK);
  row->pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
  item.add(*row);
  auto update = [&item, &command, image, label] {
    label->set_text_with_mnemonic(MnemonicCaption(command.caption()));
    image->set_from_icon_name(command.iconName(), Gtk::ICON_SIZE_MENU);
    SetAccessibleName(item, command.caption());
    item.set_sensitive(command.enabled());
    item.set_visible(command.visible());
  };
  update();
  row->show_all();
  command.addListener(update);
  item.signal_activate().connect([&command] { command.Execute(); });
  if (hints) {
    item.signal_select().connect([&command, hints] {
      if (!command.hint().empty()) hints(command.longHint());
    });
  }
}

}  // namespace vistrel

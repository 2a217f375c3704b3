#include "app/CommandBinding.h"

#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/toggletoolbutton.h>
#include <gtkmm/toolbutton.h>

#include "app/FormTexts.h"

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

}  // namespace

std::string MnemonicCaption(const std::string& caption) {
  std::string out;
  for (char c : caption) {
    if (c == '_') {
      out += "__";
    } else if (c == '&') {
      out += '_';
    } else {
      out += c;
    }
  }
  return out;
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

}  // namespace

void BindToolButton(Gtk::ToolButton& button, Command& command, const HintSink& hints) {
  auto update = [&button, &command] { ShowOnToolButton(button, command); };
  update();
  command.addListener(update);
  button.signal_clicked().connect([&command] { command.Execute(); });
  ShowHintOnHover(button, command, hints);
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
  ShowHintOnHover(button, command, hints);
}

void BindTaskItem(Gtk::Button& button, Command& command, const HintSink& hints) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  button.set_image(*image);
  button.set_always_show_image(true);
  button.set_relief(Gtk::RELIEF_NONE);
  auto update = [&button, &command, image] {
    button.set_label(command.caption());
    SetAccessibleName(button, command.caption());
    image->set_from_icon_name(command.iconName(), Gtk::ICON_SIZE_BUTTON);
    if (!command.shortHint().empty()) button.set_tooltip_text(command.shortHint());
    button.set_sensitive(command.enabled());
    // The checked command of a group is highlighted.
    auto style = button.get_style_context();
    if (command.checked()) {
      style->add_class("suggested-action");
    } else {
      style->remove_class("suggested-action");
    }
  };
  update();
  command.addListener(update);
  ShowHintOnHover(button, command, hints);
}

void BindMenuItem(Gtk::MenuItem& item, Command& command, const HintSink& hints) {
  item.set_use_underline(true);
  auto update = [&item, &command] {
    item.set_label(MnemonicCaption(command.caption()));
    SetAccessibleName(item, command.caption());
    item.set_sensitive(command.enabled());
    item.set_visible(command.visible());
  };
  update();
  command.addListener(update);
  item.signal_activate().connect([&command] { command.Execute(); });
  if (hints) {
    item.signal_select().connect([&command, hints] {
      if (!command.hint().empty()) hints(command.longHint());
    });
  }
}

}  // namespace vistrel

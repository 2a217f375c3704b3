#pragma once

#include <gtkmm/box.h>
#include <gtkmm/frame.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/sizegroup.h>

namespace vistrel {

// One group of an Options tab: a frame holding a grid with a label column
// and a control column. The label columns of all groups share one width, so
// the controls of every group and tab stand in one column.
class OptionsGroup {
 public:
  OptionsGroup(Gtk::Frame& frame, Glib::RefPtr<Gtk::SizeGroup> labelColumn);

  // A wrapped text across both columns.
  void AddText(Gtk::Label& text);
  // A label and the control it names, in one row; the label's mnemonic
  // focuses the control. A control set to expand takes the rest of the row.
  void AddRow(Gtk::Label& label, Gtk::Widget& control);
  // A control with a text of its own (a check box), across both columns.
  void AddWide(Gtk::Widget& control);

 private:
  Gtk::Grid& grid_;
  Glib::RefPtr<Gtk::SizeGroup> labelColumn_;
  int row_ = 0;
};

// The groups of the Options dialog's tabs, top to bottom in each tab.
class OptionsLayout {
 public:
  OptionsLayout() : labelColumn_(Gtk::SizeGroup::create(Gtk::SIZE_GROUP_HORIZONTAL)) {}

  // Adds the frame below the tab's other groups.
  OptionsGroup AddGroup(Gtk::Box& tab, Gtk::Frame& frame);

 private:
  Glib::RefPtr<Gtk::SizeGroup> labelColumn_;
};

}  // namespace vistrel

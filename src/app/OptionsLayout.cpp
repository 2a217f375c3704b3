#include "app/OptionsLayout.h"

#include <utility>

namespace vistrel {

namespace {

Gtk::Grid& FrameGrid(Gtk::Frame& frame) {
  auto* grid = Gtk::make_managed<Gtk::Grid>();
  grid->set_row_spacing(6);
  grid->set_column_spacing(12);
  grid->set_margin_start(10);
  grid->set_margin_end(10);
  grid->set_margin_top(6);
  grid->set_margin_bottom(10);
  frame.add(*grid);
  return *grid;
}

}  // namespace

OptionsGroup::OptionsGroup(Gtk::Frame& frame, Glib::RefPtr<Gtk::SizeGroup> labelColumn)
    : grid_(FrameGrid(frame)), labelColumn_(std::move(labelColumn)) {}

void OptionsGroup::AddText(Gtk::Label& text) {
  text.set_xalign(0);
  text.set_line_wrap(true);
  // Wide enough for a sentence per line, narrow enough for the dialog.
  text.set_max_width_chars(52);
  text.set_width_chars(52);
  grid_.attach(text, 0, row_++, 2, 1);
}

void OptionsGroup::AddRow(Gtk::Label& label, Gtk::Widget& control) {
  label.set_xalign(0);
  label.set_mnemonic_widget(control);
  labelColumn_->add_widget(label);
  grid_.attach(label, 0, row_, 1, 1);
  // A control that wants the width (a folder field) gets the rest of the row.
  control.set_halign(control.get_hexpand() ? Gtk::ALIGN_FILL : Gtk::ALIGN_START);
  // The control column takes whatever width a text across both columns
  // adds, so the label column stays as wide as the widest label.
  control.set_hexpand(true);
  grid_.attach(control, 1, row_++, 1, 1);
}

void OptionsGroup::AddWide(Gtk::Widget& control) {
  control.set_halign(Gtk::ALIGN_START);
  grid_.attach(control, 0, row_++, 2, 1);
}

OptionsGroup OptionsLayout::AddGroup(Gtk::Box& tab, Gtk::Frame& frame) {
  tab.pack_start(frame, Gtk::PACK_SHRINK);
  return OptionsGroup(frame, labelColumn_);
}

}  // namespace vistrel

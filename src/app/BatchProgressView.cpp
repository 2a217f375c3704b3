#include "app/BatchProgressView.h"

#include <gtkmm/tooltip.h>

#include <utility>

#include "app/StringTable.h"
#include "base/Error.h"
#include "base/Log.h"

namespace vistrel {

namespace {

Glib::RefPtr<Gtk::TextTag> MakeTag(const Glib::RefPtr<Gtk::TextBuffer>& buffer, const char* name,
                                   const char* background) {
  auto tag = buffer->create_tag(name);
  tag->property_paragraph_background() = background;
  return tag;
}

}  // namespace

BatchProgressView::BatchProgressView(const Localization& texts, Gtk::TextView& list,
                                     std::function<void(const std::string&)> status,
                                     std::function<std::string(const BatchLine&)> reasonText)
    : texts_(texts), list_(list), status_(std::move(status)), reasonText_(std::move(reasonText)) {
  auto buffer = list_.get_buffer();
  // Light enough that the addresses stay readable on them.
  current_ = MakeTag(buffer, "batch-current", "#fff3b0");
  captured_ = MakeTag(buffer, "batch-captured", "#d5f5d5");
  failed_ = MakeTag(buffer, "batch-failed", "#f8d0d0");
  stopped_ = MakeTag(buffer, "batch-stopped", "#e4e4e4");
  buffer->signal_changed().connect(sigc::mem_fun(*this, &BatchProgressView::DropMarks));
  list_.set_has_tooltip(true);
  list_.signal_query_tooltip().connect(sigc::mem_fun(*this, &BatchProgressView::OnQueryTooltip));

  row_.set_name("BatchProgress");
  row_.set_spacing(8);
  text_.set_name("BatchProgressText");
  text_.set_width_chars(9);
  text_.set_xalign(0);
  bar_.set_name("BatchProgressBar");
  bar_.set_valign(Gtk::ALIGN_CENTER);
  bar_.set_margin_end(8);
  row_.pack_start(text_, Gtk::PACK_SHRINK);
  row_.pack_start(bar_, Gtk::PACK_EXPAND_WIDGET);
  row_.set_no_show_all(true);
  text_.show();
  bar_.show();
}

Glib::RefPtr<Gtk::TextTag> BatchProgressView::TagOf(BatchMark mark) const {
  switch (mark) {
    case BatchMark::Current:
      return current_;
    case BatchMark::Captured:
      return captured_;
    case BatchMark::Failed:
      return failed_;
    case BatchMark::Stopped:
      return stopped_;
    case BatchMark::Waiting:
      break;
  }
  return {};
}

BatchRowMark BatchProgressView::RowMark(std::size_t row) const {
  return row < rows_.size() ? rows_[row] : BatchRowMark{};
}

void BatchProgressView::BatchStarted(const std::vector<BatchLine>& lines) {
  DropMarks();
  running_ = true;
  rows_.assign(lines.size(), BatchRowMark{});
  total_ = lines.size();
  // The marks belong to the lines as they stand now.
  list_.set_editable(false);
  ShowProgress(0);
  row_.show();
}

void BatchProgressView::LineMarked(const BatchLine& line) {
  if (line.row >= rows_.size()) return;
  BatchRowMark& mark = rows_[line.row];
  mark.mark = line.mark;
  switch (line.mark) {
    case BatchMark::Captured:
      mark.tooltip = line.file;
      break;
    case BatchMark::Failed:
      mark.tooltip = reasonText_ ? reasonText_(line) : line.outcome.reason;
      break;
    default:
      mark.tooltip.clear();
  }
  auto buffer = list_.get_buffer();
  const int row = static_cast<int>(line.row);
  auto start = buffer->get_iter_at_line(row);
  auto end = start;
  if (!end.ends_line()) end.forward_to_line_end();
  // The paragraph background needs a character; an empty line has its break.
  if (start == end && !end.is_end()) end.forward_char();
  for (const auto& tag : {current_, captured_, failed_, stopped_}) {
    buffer->remove_tag(tag, start, end);
  }
  if (auto tag = TagOf(line.mark)) buffer->apply_tag(tag, start, end);
  if (line.mark == BatchMark::Current) {
    list_.scroll_to(start, 0.1);
  } else if (line.mark != BatchMark::Waiting) {
    ShowProgress(++ended_);
    if (lineEnded) lineEnded(line);
  }
}

void BatchProgressView::BatchEnded(const BatchCounts& counts) {
  running_ = false;
  list_.set_editable(true);
  row_.hide();
  const std::string summary =
      counts.stopped > 0
          ? FormatArguments(texts_.Text(StringId::BatchStoppedSummary),
                            {std::to_string(counts.captured), std::to_string(counts.failed),
                             std::to_string(counts.stopped)})
          : FormatArguments(texts_.Text(StringId::BatchSummary),
                            {std::to_string(counts.captured), std::to_string(counts.failed)});
  Log(summary, 1);
  if (status_) status_(summary);
  if (ended) ended(counts);
}

void BatchProgressView::ShowProgress(std::size_t ended) {
  ended_ = ended;
  text_.set_text(std::to_string(ended) + " / " + std::to_string(total_));
  bar_.set_fraction(total_ > 0 ? double(ended) / double(total_) : 1.0);
}

void BatchProgressView::DropMarks() {
  if (running_ || rows_.empty()) return;
  rows_.clear();
  auto buffer = list_.get_buffer();
  for (const auto& tag : {current_, captured_, failed_, stopped_}) {
    buffer->remove_tag(tag, buffer->begin(), buffer->end());
  }
}

bool BatchProgressView::OnQueryTooltip(int x, int y, bool keyboard,
                                       const Glib::RefPtr<Gtk::Tooltip>& tooltip) {
  Gtk::TextIter at;
  if (keyboard) {
    at = list_.get_buffer()->get_insert()->get_iter();
  } else {
    int bx = 0;
    int by = 0;
    list_.window_to_buffer_coords(Gtk::TEXT_WINDOW_WIDGET, x, y, bx, by);
    list_.get_iter_at_location(at, bx, by);
  }
  const BatchRowMark mark = RowMark(static_cast<std::size_t>(at.get_line()));
  if (mark.tooltip.empty()) return false;
  tooltip->set_text(mark.tooltip);
  return true;
}

}  // namespace vistrel

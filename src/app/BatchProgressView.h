#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/textview.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "browser/BatchRun.h"

namespace vistrel {

class Localization;

// What a line of the batch list shows of its capture.
struct BatchRowMark {
  BatchMark mark = BatchMark::Waiting;
  std::string tooltip;  // the file written, or why it failed
};

// The batch's progress in the batch view: each line of the list marked as
// current, captured or failed (its tooltip says why), "7 / 10" and a
// progress bar while the batch runs, and the summary at the end in the
// status bar and the log. The list is not edited while a batch runs, so
// its lines stay where the marks are; an edit afterwards drops the marks.
class BatchProgressView : public BatchWatcher, public sigc::trackable {
 public:
  // status shows a text in the status bar; lineEnded hears of each line
  // that ended, with its thumbnail; ended of the batch's end.
  BatchProgressView(const Localization& texts, Gtk::TextView& list,
                    std::function<void(const std::string&)> status,
                    std::function<std::string(const BatchLine&)> reasonText);
  BatchProgressView(const BatchProgressView&) = delete;
  BatchProgressView& operator=(const BatchProgressView&) = delete;

  // The row of text and bar, shown only while a batch runs.
  Gtk::Widget& progressRow() { return row_; }
  const Gtk::Widget& progressRow() const { return row_; }
  std::string progressText() const { return text_.get_text(); }
  double fraction() const { return bar_.get_fraction(); }
  // The mark of a list row; Waiting for a row without one.
  BatchRowMark RowMark(std::size_t row) const;

  std::function<void(const BatchLine&)> lineEnded;
  std::function<void(const BatchCounts&)> ended;

  // BatchWatcher
  void BatchStarted(const std::vector<BatchLine>& lines) override;
  void LineMarked(const BatchLine& line) override;
  void BatchEnded(const BatchCounts& counts) override;

 private:
  Glib::RefPtr<Gtk::TextTag> TagOf(BatchMark mark) const;
  void ShowProgress(std::size_t ended);
  void DropMarks();
  bool OnQueryTooltip(int x, int y, bool keyboard, const Glib::RefPtr<Gtk::Tooltip>& tooltip);

  const Localization& texts_;
  Gtk::TextView& list_;
  std::function<void(const std::string&)> status_;
  std::function<std::string(const BatchLine&)> reasonText_;
  Glib::RefPtr<Gtk::TextTag> current_, captured_, failed_, stopped_;
  std::vector<BatchRowMark> rows_;
  std::size_t total_ = 0;
  std::size_t ended_ = 0;
  bool running_ = false;
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Label text_;
  Gtk::ProgressBar bar_;
};

}  // namespace vistrel

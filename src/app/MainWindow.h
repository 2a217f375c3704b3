#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>
#include <gtkmm/liststore.h>
#include <gtkmm/menubar.h>
#include <gtkmm/overlay.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stack.h>
#include <gtkmm/textview.h>
#include <gtkmm/toolbar.h>
#include <gtkmm/toolbutton.h>
#include <gtkmm/window.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/BatchGallery.h"
#include "app/BatchProgressView.h"
#include "app/CommandShortcuts.h"
#include "base/MainLoopTimeout.h"
#include "base/Timer.h"
#include "browser/BatchRun.h"
#include "browser/BrowserEngine.h"
#include "snapshot/CaptureView.h"

namespace vistrel {

class CaptureService;
class Command;
class CommandSet;
class HttpService;
class Localization;
class Settings;
class SnapshotEngine;

// The panels of the status bar, left to right.
enum class StatusPanel {
  Text = 0,      // hints, link targets and capture progress
  Progress = 1,  // under the progress bar of a load
  Extra = 2,
};

// The address row's buttons.
enum class NavigationButton { Back, Forward, Reload, Stop, Home, Go };

// Where an item of the task pane's run bar is offered.
enum class TaskItemViews {
  BatchOnly = 1,
  BrowserOnly = 2,
  Both = 3,
  Neither = 4,
};

// The main window: toolbar, address row, task pane, the page list with the
// browser and batch views, the log panel and the status bar. It shows what
// the capture service does and hands it the batch list.
class MainWindow : public Gtk::Window, private CaptureView {
 public:
  // The size of a first start, with room for the task pane, the page and
  // the open log panel at once.
  static constexpr int kDefaultWidth = 960;
  static constexpr int kDefaultHeight = 760;

  MainWindow(const Localization& localization, CommandSet& commands, Settings& settings,
             BrowserEngine& browser, CaptureService& service, SnapshotEngine& snapshots,
             HttpService& httpService, unsigned timerSpeedup = 1);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Names the controls for screen readers by their current texts, restores
  // the stored window state, empties the queue and the images, opens the
  // blank page and arms the start-up timer.
  void Start();

  // Asked before the window closes; false keeps it open. A close request
  // from outside (CloseUnasked) does not ask.
  void setCloseQuestion(std::function<bool()> mayClose) { mayClose_ = std::move(mayClose); }
  void CloseUnasked();

  void ShowBrowserView();
  void ShowBatchView();
  void ToggleLogPanel();

  // Loads what the user typed; an address that cannot be loaded ends like a
  // failed navigation.
  void NavigateTo(const std::string& text);
  // The page's icon at the start of the address bar; none clears it.
  void ShowPageIcon(const Glib::RefPtr<Gdk::Pixbuf>& icon);
  std::string addressText() const;
  // The address bar handles Enter and selections itself once it is attached,
  // half a second after start.
  bool addressBarAttached() const { return addressBarAttached_; }
  // True while captures run for a batch or an HTTP request, or the window
  // is closing: nobody is there to answer a message box.
  bool Unattended() const;

  // The name of the page shown: "BrowserPage" or "BatchPage".
  std::string activePageName() const;
  void AppendLogLine(const std::string& line);
  void SetStatusText(StatusPanel panel, const std::string& text);
  std::string statusText(StatusPanel panel) const;

  // An item of the run bar with the views it is offered in.
  struct TaskItem {
    Gtk::Button* button;
    Command* command;
    TaskItemViews views;
  };

  // The parts that tests and the screenshot tool look at.
  Gtk::Entry& addressEntry() { return *addressBar_.get_entry(); }
  Gtk::ToolButton& navigationButton(NavigationButton button);
  Gtk::TextView& batchList() { return batchList_; }
  Gtk::TextView& logView() { return logView_; }
  Gtk::Button& logCloseButton() { return logCloseButton_; }
  const Gtk::Widget& addressRow() const { return addressRow_; }
  const Gtk::Widget& logPanel() const { return logPanel_; }
  const Gtk::Widget& browserPage() const { return browserPage_; }
  const Gtk::Widget& pages() const { return pages_; }
  // The task pane's scrolled area and the bars inside it.
  const Gtk::Widget& taskScroller() const { return taskScroll_; }
  const Gtk::Widget& taskPane() const { return taskPane_; }
  const Gtk::Widget& progressBar() const { return progressBar_; }
  // The widget of a status panel, whose width is the panel's.
  const Gtk::Widget& statusPanel(StatusPanel panel) const;
  Gtk::Toolbar& toolbar() { return toolbar_; }
  const BatchProgressView& batchProgress() const { return batchProgress_; }
  BatchGallery& gallery() { return gallery_; }
  const BatchRun& batch() const { return batch_; }
  Gtk::MenuBar& menuBar() { return menuBar_; }
  const std::vector<TaskItem>& runBarItems() const { return runBarItems_; }
  // Each bar of the task pane with its bold header.
  const std::vector<std::pair<Gtk::Box*, Gtk::Label*>>& taskBarHeaders() const {
    return taskBarHeaders_;
  }

 private:
  void BuildToolbar();
  void BuildMenu();
  void BuildAddressRow();
  void BuildTaskPane();
  void BuildPages();
  void BuildLogPanel();
  void BuildStatusBar();
  Gtk::Box& AddTaskBar(const std::string& name, const std::string& title);
  // A command with a checked state gets an item that stays pressed while checked.
  enum class ItemKind { Plain, Toggle };
  Gtk::Button& AddTaskItem(Gtk::Box& bar, Command& command, ItemKind kind = ItemKind::Plain);
  void NameForAccessibility();
  void SwitchView(bool browser);
  void SaveStateAndStop();
  void StartBatch();
  // The run bar's first item in the batch view follows the batch command.
  void UpdateFirstRunItem();
  void OpenOutputFolder();
  // Opens a file or folder in the desktop's program for it.
  void OpenOnDesktop(const std::string& path);

  void ConnectNavigation();
  void OnAddressBarTimer();
  void OnAddressEnter();
  void OnAddressSelected(const std::string& url);
  // Adds the rest of a remembered address behind text typed at the end, selected.
  void CompleteInline();
  void OnGoClicked();
  void OnBeforeNavigate(const std::string& url);
  void OnNavigateComplete(const std::string& url);
  void OnNewWindow(const std::string& url);
  void OnProgressChange(int progress, int maximum);
  void OnStatusTextChange(const std::string& text);
  void OnCommandStateChange(NavigationCommand command, bool enabled);
  void OnFileDownload(const std::string& url);
  void OnShowDialog();
  void UpdateLoadButtons();
  void RememberAddress(const std::string& url);

  // CaptureView
  void SetAddressText(const std::string& text) override;
  void SetCaption(const std::string& caption) override;
  void ShowCaptureStarting() override;
  void SetSnapshotEnabled(bool enabled) override;
  std::vector<std::string> BatchLines() override;
  void FlipPager() override;
  void ShowStatusText(const std::string& text) override;

  const Localization& localization_;
  CommandSet& commands_;
  Settings& settings_;
  BrowserEngine& browser_;
  CaptureService& service_;
  SnapshotEngine& snapshots_;
  HttpService& httpService_;

  CommandShortcuts shortcuts_;
  bool closing_ = false;
  bool closeUnasked_ = false;
  std::function<bool()> mayClose_;
  // Attaches the address bar to the browser, once.
  Timer addressBarTimer_;
  bool addressBarAttached_ = false;
  bool completing_ = false;  // set while the bar inserts its completion
  MainLoopTimeout completion_;
  Glib::RefPtr<Gtk::ListStore> visited_;
  sigc::connection firstRunItemClick_;

  Gtk::Box root_{Gtk::ORIENTATION_VERTICAL};
  Gtk::MenuBar menuBar_;
  Gtk::Toolbar toolbar_;
  Gtk::Box addressRow_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::ToolButton backButton_, forwardButton_, reloadButton_, stopButton_, homeButton_, goButton_,
      snapshotButton_;
  Gtk::ComboBoxText addressBar_{true};
  Gtk::Box middle_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::ScrolledWindow taskScroll_;
  Gtk::Box taskPane_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Stack pages_;
  Gtk::Box browserPage_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box batchPage_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Label batchLabel_{"Batch:"};
  Gtk::ScrolledWindow batchScroll_;
  Gtk::TextView batchList_;
  Gtk::Box logPanel_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Box logStrip_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Button logCloseButton_;
  Gtk::ScrolledWindow logScroll_;
  Gtk::TextView logView_;
  Gtk::Box statusBar_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Label statusText_, statusExtra_;
  Gtk::Overlay progressPanel_;
  Gtk::Label progressText_;
  Gtk::ProgressBar progressBar_;

  Glib::RefPtr<Gtk::CssProvider> taskItemStyle_;
  std::vector<TaskItem> runBarItems_;
  std::vector<std::pair<Gtk::Box*, Gtk::Label*>> taskBarHeaders_;

  Gtk::Label galleryLabel_;
  BatchGallery gallery_;
  // Last, so that the batch is gone before the widgets it marks.
  BatchProgressView batchProgress_;
  BatchRun batch_;
};

}  // namespace vistrel

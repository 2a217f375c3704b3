#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/label.h>
#include <gtkmm/liststore.h>
#include <gtkmm/menubar.h>
#include <gtkmm/overlay.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separatortoolitem.h>
#include <gtkmm/stack.h>
#include <gtkmm/textview.h>
#include <gtkmm/toggletoolbutton.h>
#include <gtkmm/toolbar.h>
#include <gtkmm/toolbutton.h>
#include <gtkmm/window.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "browser/BrowserEngine.h"
#include "browser/CaptureQueue.h"
#include "image/JpegImage.h"
#include "server/SnapshotHost.h"
#include "settings/TOptions.h"

namespace vistrel {

class Command;
class TModule;

// The main window: toolbar, address row, task pane, the page list with the
// browser and batch views, the log panel and the status bar. It owns the
// capture state: the settings store, the capture queue and the busy flag.
class TVistrelWnd : public Gtk::Window, private CaptureQueueHost, private SnapshotHost {
 public:
  explicit TVistrelWnd(TModule& module);
  ~TVistrelWnd() override;

  void FormCreate();
  void FormClose();

  // View switches and the log panel toggle, run by their commands.
  void XPShowBrowserExecute();
  void XPShowBatchExecute();
  void XPToggleLogrExecute();
  // The capture queue with FStrings, Working and the timers Timer1 (ready
  // state) and Timer2 (queue).
  CaptureQueue Queue{*this};
  // Attaches the address bar to the browser, once.
  Timer Timer3{500, true};
  void Timer3Timer();

  // Navigation controls and browser events.
  void NavigateTo(const std::string& text);
  void IEAddress1KeyDown();
  void IEAddress1UrlSelected(const std::string& url);
  void GoUrl();
  void WebBrowser1BeforeNavigate2(const std::string& url);
  void WebBrowser1NavigateComplete2(const std::string& url);
  void WebBrowser1NavigateError(const std::string& url);
  void WebBrowser1NewWindow2(const std::string& url);
  void WebBrowser1ProgressChange(int progress, int maximum);
  void WebBrowser1StatusTextChange(const std::string& text);
  void WebBrowser1CommandStateChange(int command, bool enabled);
  void WebBrowser1FileDownload(const std::string& url);
  void Webbrowser1ShowDialog();
  // The page's icon at the start of the address bar; none clears it.
  void ShowPageIcon(const Glib::RefPtr<Gdk::Pixbuf>& icon);
  std::string AddressText() const;
  bool AddressBarAttached() const { return addressBarAttached_; }
  // What the HTTP service asks of the window.
  SnapshotHost& ServiceHost() { return *this; }

  // The name of the page that Pager shows: "BrowserPage" or "BatchPage".
  std::string ActivePageName() const;
  // Appends a line to the log view.
  void AppendLogLine(const std::string& line);
  void SetStatusPanel(int panel, const std::string& text);
  std::string StatusPanel(int panel) const;

  std::unique_ptr<TOptions> FOptions;
  // Stops the HTTP service at close; set by the program.
  std::function<void()> stopHttpService;
  JpegImage FThumbJpeg;
  JpegImage FSourceJpeg;
  ViewSize FSavedSize;  // the view's size before a capture
  OverflowStyles FSavedOverflow;

  TModule& Module;
  std::unique_ptr<BrowserEngine> Webbrowser1;

  // Regions, named as the components they stand for.
  Gtk::Box Root{Gtk::ORIENTATION_VERTICAL};
  Gtk::MenuBar MainMenu1;
  Gtk::Toolbar ToolBar1;
  Gtk::Box AddressBar{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::ToolButton btnBack, btnForward, btnReload, btnCancel, btnHome, tbGo, tbSnapshot;
  Gtk::ComboBoxText IEAddress1{true};
  Gtk::Box Middle{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::ScrolledWindow ScrollBox1;
  Gtk::Box TaskPane{Gtk::ORIENTATION_VERTICAL};
  Gtk::Stack Pager;
  Gtk::Box BrowserPage{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box BatchPage{Gtk::ORIENTATION_VERTICAL};
  Gtk::Label BatchLabel{"Batch:"};
  Gtk::ScrolledWindow BatchScroll;
  Gtk::TextView BatchEdit;
  Gtk::Box DebugPanel{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Box DebugStrip{Gtk::ORIENTATION_VERTICAL};
  Gtk::Button SpeedButton1;
  Gtk::ScrolledWindow LogScroll;
  Gtk::TextView LogView;
  Gtk::Box StatusBar{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Label StatusPanel0, StatusPanel2;
  Gtk::Overlay StatusPanel1;
  Gtk::Label StatusPanel1Text;
  Gtk::ProgressBar ProgressBar1;

  // Items of the bar "Ausführen" with the view they are offered in.
  struct TaskItem {
    Gtk::Button* button;
    Command* command;
    int tag;
  };
  std::vector<TaskItem> RunBarItems;
  // Each bar of the task pane with its bold header.
  std::vector<std::pair<Gtk::Box*, Gtk::Label*>> TaskBarHeaders;

 private:
  void BuildToolbar();
  void BuildMenu();
  void BuildAddressRow();
  void BuildTaskPane();
  void BuildPages();
  void BuildLogPanel();
  void BuildStatusBar();
  Gtk::Box& AddTaskBar(const std::string& name, const std::string& title);
  void NameForAccessibility();
  Gtk::Button& AddTaskItem(Gtk::Box& bar, Command& command);
  void SwitchView(bool browser);

  void ConnectNavigation();
  void UpdateLoadButtons();
  void RememberAddress(const std::string& url);

  // CaptureQueueHost
  int ReadyState() override;
  std::string LocationURL() override;
  std::string LocationName() override;
  void Navigate(const std::string& address) override;
  void SetAddressText(const std::string& text) override;
  void SetCaption(const std::string& caption) override;
  void ShowCaptureStarting() override;
  void SetSnapshotEnabled(bool enabled) override;
  bool Capturing() override;
  void CreateSnapshot(std::function<void(std::exception_ptr)> done) override;
  std::vector<std::string> BatchLines() override;
  void FlipPager() override;

  // SnapshotHost
  void EmptyImages() override;
  void QueueAddress(const std::string& url) override;
  int ReadyState() const override;
  bool HasThumbnail() const override;
  std::vector<std::uint8_t> EncodeThumbnail() const override;
  void ClearWorking() override;

  sigc::connection firstRunItemClick_;
  bool addressBarAttached_ = false;
  Glib::RefPtr<Gtk::ListStore> visited_;
};

extern TVistrelWnd* VistrelWnd;

}  // namespace vistrel

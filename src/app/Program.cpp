#include "app/Program.h"

#include <glib-unix.h>
#include <gtkmm/application.h>
#include <gtkmm/dialog.h>

#include <csignal>

#include "app/AboutDialog.h"
#include "app/BatchIntake.h"
#include "app/CommandSet.h"
#include "app/EditCommands.h"
#include "app/FormTexts.h"
#include "app/MainWindow.h"
#include "app/MessageBoxReporter.h"
#include "app/OptionsDialog.h"
#include "app/SingleInstance.h"
#include "app/StringTable.h"
#include "app/WidgetNames.h"
#include "base/ErrorGuard.h"
#include "base/Log.h"
#include "browser/BrowserEngine.h"
#include "server/HttpService.h"
#include "settings/Settings.h"
#include "snapshot/CaptureState.h"
#include "snapshot/SnapshotEngine.h"

namespace vistrel {

// Members are built in declaration order, so each finds the ones it uses.
struct Program::Objects {
  Objects(unsigned speedup, CaptureTimings timings)
      : timerSpeedup(speedup), captureTimings(timings) {}

  // First made and, through Program's destructor, first gone: nothing is
  // logged into a window that is being taken apart.
  std::unique_ptr<Logger> logger = std::make_unique<Logger>();
  Settings settings;
  Localization localization;
  unsigned timerSpeedup;
  CaptureTimings captureTimings;
  CommandSet commands{localization, timerSpeedup};
  CaptureState capture;
  BrowserEngine browser;
  SnapshotEngine snapshots{browser, settings, capture, captureTimings};
  HttpService httpService;
  MainWindow window{localization, commands, settings,    browser,
                    snapshots,    capture,  httpService, timerSpeedup};
  OptionsDialog optionsDialog{localization};
  AboutDialog aboutDialog;
  // The batch list's files, clipboard monitor and drop target.
  BatchIntake intake{commands, window};
  // Cut, copy and paste on the batch list and the log view.
  EditCommands edit{commands, window, {&window.batchList(), &window.logView()}};
};

Program::Program(ProgramOptions options)
    : objects_(std::make_unique<Objects>(options.timerSpeedup, options.captureTimings)) {
  Objects& o = *objects_;
  o.logger->setErrorReporter(std::move(options.errorReporter));
  // The dialog's answer does not matter to the command. The dialog opens
  // later where the event source cannot recurse, by when the program may
  // have ended.
  const auto showModal = [this, alive = std::weak_ptr<bool>(alive_)](auto& dialog) {
    return [this, alive, &dialog] {
      RunModal([this, alive, &dialog] {
        if (!alive.expired()) dialog.ShowModal(&objects_->window);
      });
    };
  };
  for (Command* command : {&o.commands.XPShowOptions, &o.commands.ShowOptions}) {
    command->setOnExecute(showModal(o.optionsDialog));
  }
  for (Command* command : {&o.commands.HelpAbout, &o.commands.XPHelpAbout}) {
    command->setOnExecute(showModal(o.aboutDialog));
  }
  o.commands.XPFileExit.setOnExecute([this] { objects_->window.close(); });
  o.httpService.setHost(&o.window.serviceHost());
  o.commands.startHttpService = [this] {
    objects_->httpService.Start(objects_->settings.GetHttpPort());
  };
  o.logger->setLevelSource([this] { return objects_->settings.GetLoglevel(); });
  o.browser.setLoadTimeoutSource([this] { return objects_->settings.GetLoadTimeout(); });
  o.logger->setView([this](const std::string& line) { objects_->window.AppendLogLine(line); });
  // The language switch: a module for the configured language, when there is
  // one beside the executable, gives the windows their texts. Menus and
  // commands keep the texts they were made with.
  o.localization.LoadLanguageModule(o.settings.GetLanguageId());
  ApplyWindowTexts(o.localization, widget_names::main_window::kGroup, o.window);
  ApplyWindowTexts(o.localization, widget_names::options_dialog::kGroup, o.optionsDialog);
  ApplyWindowTexts(o.localization, widget_names::about_dialog::kGroup, o.aboutDialog);
  o.window.Start();
}

Program::~Program() {
  objects_->logger.reset();
  objects_->httpService.Stop();
  objects_.reset();
}

Logger& Program::logger() { return *objects_->logger; }
Localization& Program::localization() { return objects_->localization; }
Settings& Program::settings() { return objects_->settings; }
CommandSet& Program::commands() { return objects_->commands; }
CaptureState& Program::captureState() { return objects_->capture; }
BrowserEngine& Program::browser() { return objects_->browser; }
SnapshotEngine& Program::snapshots() { return objects_->snapshots; }
HttpService& Program::httpService() { return objects_->httpService; }
MainWindow& Program::window() { return objects_->window; }
OptionsDialog& Program::optionsDialog() { return objects_->optionsDialog; }
AboutDialog& Program::aboutDialog() { return objects_->aboutDialog; }
BatchIntake& Program::intake() { return objects_->intake; }

namespace {

gboolean CloseMainWindow(gpointer data) {
  // A modal dialog's own loop would hold the program until someone answers
  // it; a stop request closes every open dialog as its close button would.
  for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
    auto* dialog = dynamic_cast<Gtk::Dialog*>(window);
    if (dialog && dialog->get_visible()) dialog->response(Gtk::RESPONSE_DELETE_EVENT);
  }
  static_cast<MainWindow*>(data)->close();
  return G_SOURCE_CONTINUE;
}

}  // namespace

int RunProgram(int argc, char** argv) {
  g_set_application_name("Vistrel - instant Snapshots");
  // The program keeps its own single-instance rule, so GApplication's is off.
  auto app = Gtk::Application::create("com.quentara.vistrel", Gio::APPLICATION_NON_UNIQUE);
  // A second start hands its parameters to the running copy and ends here,
  // before any window exists.
  SingleInstance instance;
  if (instance.rejected()) return instance.HandOver(argc, argv);
  Program program(ProgramOptions{std::make_shared<MessageBoxReporter>()});
  MainWindow& window = program.window();
  // Hand-overs arrive through the main loop, which ends before the program.
  instance.Listen([&window](const std::string& message) { CommandLineReceived(window, message); });
  const guint term = g_unix_signal_add(SIGTERM, &CloseMainWindow, &window);
  const guint interrupt = g_unix_signal_add(SIGINT, &CloseMainWindow, &window);
  const int status = app->run(window);
  g_source_remove(term);
  g_source_remove(interrupt);
  return status;
}

}  // namespace vistrel

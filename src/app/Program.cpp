#include "app/Program.h"

#include <gtkmm/application.h>
#include <gtkmm/dialog.h>

#include <chrono>

#include "app/AboutDialog.h"
#include "app/BatchIntake.h"
#include "app/CommandSet.h"
#include "app/EditCommands.h"
#include "app/ErrorRouting.h"
#include "app/FormTexts.h"
#include "app/MainWindow.h"
#include "app/MessageBoxReporter.h"
#include "app/OptionsDialog.h"
#include "app/SingleInstance.h"
#include "app/StopOnSignals.h"
#include "app/StringTable.h"
#include "app/WidgetNames.h"
#include "base/ErrorGuard.h"
#include "base/ExitDeadline.h"
#include "base/Log.h"
#include "browser/BrowserEngine.h"
#include "server/HttpService.h"
#include "settings/Settings.h"
#include "snapshot/CaptureState.h"
#include "snapshot/SnapshotEngine.h"

namespace vistrel {

namespace {

// The service's waits: HttpWaitRounds rounds of 100 ms each (300 when unset
// or damaged), so a deployment or a test can give up sooner than a minute.
HttpService::Tuning ServiceTuning(Settings& settings) {
  HttpService::Tuning tuning;
  try {
    const int rounds = settings.ReadInteger("Config", "HttpWaitRounds", tuning.timings.rounds);
    if (rounds > 0) tuning.timings.rounds = rounds;
  } catch (const std::exception&) {
    // A damaged value leaves the usual waits.
  }
  return tuning;
}

}  // namespace

// Members are built in declaration order, so each finds the ones it uses.
struct Program::Objects {
  explicit Objects(unsigned speedup) : timerSpeedup(speedup) {}

  // First made and, through Program's destructor, first gone: nothing is
  // logged into a window that is being taken apart.
  std::unique_ptr<Logger> logger = std::make_unique<Logger>();
  Settings settings;
  Localization localization;
  unsigned timerSpeedup;
  CommandSet commands{localization, timerSpeedup};
  CaptureState capture;
  BrowserEngine browser{PageLimits{static_cast<unsigned>(settings.GetPageMemoryLimit())}};
  SnapshotEngine snapshots{browser, settings, capture};
  HttpService httpService{ServiceTuning(settings)};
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
    : objects_(std::make_unique<Objects>(options.timerSpeedup)) {
  Objects& o = *objects_;
  o.logger->setErrorReporter(std::make_shared<ErrorRouting>(
      std::move(options.errorReporter),
      ErrorRouting::Routes{[this] { return objects_->window.Unattended(); },
                           [this](const std::string& text) {
                             objects_->window.SetStatusText(StatusPanel::Text, text);
                           }}));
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

// How long a stop request may take before the process ends regardless.
constexpr std::chrono::milliseconds kStopGrace{2000};

void CloseEverything(MainWindow& window) {
  // A modal dialog's own loop would hold the program until someone answers
  // it; a stop request closes every open dialog as its close button would.
  for (Gtk::Window* open : Gtk::Window::list_toplevels()) {
    auto* dialog = dynamic_cast<Gtk::Dialog*>(open);
    if (dialog && dialog->get_visible()) dialog->response(Gtk::RESPONSE_DELETE_EVENT);
  }
  window.close();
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
  // Outlives the program, so that a stop request bounds its teardown too.
  ExitDeadline deadline;
  Program program(ProgramOptions{std::make_shared<MessageBoxReporter>()});
  MainWindow& window = program.window();
  // Hand-overs arrive through the main loop, which ends before the program.
  instance.Listen([&window](const std::string& message) { CommandLineReceived(window, message); });
  StopOnSignals signals(deadline, kStopGrace, [&window] { CloseEverything(window); });
  return app->run(window);
}

}  // namespace vistrel

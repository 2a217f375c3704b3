#include "app/Program.h"

#include <gtkmm/application.h>
#include <gtkmm/dialog.h>

#include <chrono>
#include <clocale>
#include <cstring>

#include "app/AboutDialog.h"
#include "app/BatchIntake.h"
#include "app/CaptureTexts.h"
#include "app/CommandSet.h"
#include "app/DialogLooks.h"
#include "app/EditCommands.h"
#include "app/ErrorRouting.h"
#include "app/ErrorWording.h"
#include "app/FormTexts.h"
#include "app/LocalizedServiceWording.h"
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
#include "server/ServiceDrain.h"
#include "settings/Settings.h"
#include "snapshot/CaptureService.h"
#include "snapshot/CaptureState.h"
#include "snapshot/ServiceViewPool.h"
#include "snapshot/SnapshotEngine.h"

namespace vistrel {

namespace {

// The service's waits: HttpWaitRounds rounds of 100 ms each (300 when unset
// or damaged), so a deployment or a test can give up sooner than a minute;
// the pause of each request as the settings pace it.
HttpService::Tuning ServiceTuning(Settings& settings) {
  HttpService::Tuning tuning;
  tuning.timings.pauseMs = static_cast<unsigned>(settings.GetRequestPause());
  tuning.bindAddress = settings.GetBindAddress();
  tuning.token = settings.GetServiceToken();
  tuning.blockPrivateAddresses = settings.GetBlockPrivateAddresses();
  tuning.cacheSeconds = static_cast<unsigned>(settings.GetCacheSeconds());
  tuning.cacheBytes = static_cast<std::size_t>(settings.GetCacheMegabytes()) << 20;
  try {
    const int rounds = settings.GetHttpWaitRounds();
    if (rounds > 0) tuning.timings.rounds = rounds;
  } catch (const std::exception&) {
    // A damaged value leaves the usual waits.
  }
  return tuning;
}

// The HTTP service's own views, or none when ServiceViews is 0.
std::unique_ptr<ServiceViewPool> MakeServiceViews(Settings& settings, const AddressFence& fence,
                                                  CaptureTimings timings) {
  const int views = settings.GetServiceViews();
  if (views < 1) return nullptr;
  ServiceViewSetup setup;
  setup.limits = PageLimits{static_cast<unsigned>(settings.GetPageMemoryLimit())};
  setup.compositing =
      settings.GetAcceleratedCompositing() ? Compositing::Accelerated : Compositing::Off;
  setup.fence = &fence;
  setup.timings = timings;
  setup.loadTimeoutSeconds = [&settings] { return settings.GetLoadTimeout(); };
  return std::make_unique<ServiceViewPool>(settings, views, std::move(setup));
}

}  // namespace

// Members are built in declaration order, so each finds the ones it uses.
struct Program::Objects {
  explicit Objects(const ProgramOptions& options)
      : localization(StartupLocalization(settings, options.systemLanguages)),
        timerSpeedup(options.timerSpeedup),
        captureTimings(options.captureTimings) {}

  // First made and, through Program's destructor, first gone: nothing is
  // logged into a window that is being taken apart.
  std::unique_ptr<Logger> logger = std::make_unique<Logger>();
  Settings settings;
  // Chosen before anything shows a text, so that menus and commands follow
  // a language module as the windows do.
  Localization localization;
  unsigned timerSpeedup;
  CaptureTimings captureTimings;
  CommandSet commands{localization, timerSpeedup};
  CaptureState capture;
  // What no page may be sent to; the service tells it where it listens.
  AddressFence fence{settings.GetBlockPrivateAddresses()};
  BrowserEngine browser{PageLimits{static_cast<unsigned>(settings.GetPageMemoryLimit())},
                        Compositing::Accelerated, &fence};
  SnapshotEngine snapshots{browser, settings, capture, captureTimings};
  // Before the window, so that its handlers of the browser's events run first.
  CaptureService service{browser, snapshots, capture, timerSpeedup,
                         CapturePacing{static_cast<unsigned>(settings.GetQueueInterval()),
                                       static_cast<unsigned>(settings.GetReadyInterval())}};
  // With ServiceViews set, requests are served on views of their own and
  // never reach the window's browser.
  std::unique_ptr<ServiceViewPool> serviceViews = MakeServiceViews(settings, fence, captureTimings);
  HttpService httpService{ServiceTuning(settings),
                          std::make_unique<LocalizedServiceWording>(localization), &fence};
  MainWindow window{localization, commands,  settings,    browser,
                    service,      snapshots, httpService, timerSpeedup};
  OptionsDialog optionsDialog{localization, settings.store()};
  AboutDialog aboutDialog{localization};
  // The batch list's files, clipboard monitor and drop target.
  BatchIntake intake{commands, window, localization};
  // Cut, copy and paste on the batch list and the log view.
  EditCommands edit{commands, window, {&window.batchList(), &window.logView()}};
};

Program::Program(ProgramOptions options) : objects_(std::make_unique<Objects>(options)) {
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
        if (alive.expired()) return;
        HideTooltips();
        dialog.ShowModal(&objects_->window);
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
  const auto tellLoadFailed = [this](const std::string& url, CaptureProblem problem,
                                     const std::string& reason) {
    const std::string text = LoadFailureText(objects_->localization, url, problem, reason);
    Log(text, 1);
    objects_->window.SetStatusText(StatusPanel::Text, text);
  };
  o.service.loadFailed.connect(tellLoadFailed);
  // A public service's folder would grow with every request.
  const CaptureFiles requestFiles =
      o.settings.GetServiceSaveFiles() ? CaptureFiles::Written : CaptureFiles::None;
  o.service.setRequestFiles(requestFiles);
  if (o.serviceViews) {
    o.serviceViews->setFiles(requestFiles);
    o.httpService.setHost(o.serviceViews.get());
    o.serviceViews->loadFailed.connect(tellLoadFailed);
  } else {
    o.httpService.setHost(&o.service);
  }
  o.commands.startHttpService = [this] {
    WordErrors(objects_->localization,
               [this] { objects_->httpService.Start(objects_->settings.GetHttpPort()); });
  };
  o.logger->setErrorWording(
      [this](const std::exception& e) { return WordedError(objects_->localization, e); });
  o.logger->setLevelSource([this] { return objects_->settings.GetLoglevel(); });
  o.browser.setLoadTimeoutSource([this] { return objects_->settings.GetLoadTimeout(); });
  o.logger->setView([this](const std::string& line) { objects_->window.AppendLogLine(line); });
  // The windows are built with the German texts; a language module gives
  // them its own.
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
CaptureService& Program::captureService() { return objects_->service; }
HttpService& Program::httpService() { return objects_->httpService; }
ServiceViewPool* Program::serviceViews() { return objects_->serviceViews.get(); }
MainWindow& Program::window() { return objects_->window; }
OptionsDialog& Program::optionsDialog() { return objects_->optionsDialog; }
AboutDialog& Program::aboutDialog() { return objects_->aboutDialog; }
BatchIntake& Program::intake() { return objects_->intake; }

Localization StartupLocalization(Settings& settings,
                                 const std::vector<std::string>& systemLanguages) {
  Localization texts;
  const std::string executable = ExecutablePathOrEmpty();
  texts.ChooseSystemLanguage(systemLanguages, executable);
  // Only a language the user stored overrides the system's: the setting's
  // default would otherwise always mean German.
  if (!settings.ReadString("Config", "Language", "").empty()) {
    texts.SwitchLanguage(settings.GetLanguageId(), executable);
  }
  return texts;
}

namespace {

// The toolkit's own texts (file chooser, standard buttons) follow the
// interface's language through gettext, which reads LANGUAGE, though not
// under the plain C locale. Set before the toolkit starts: it sets the locale
// from the environment then, and a text it has once looked up stays.
void UseLanguageForToolkit(int languageId) {
  const std::string name = LocaleNameOfLanguage(languageId);
  if (name.empty()) return;
  std::setlocale(LC_ALL, "");
  const char* messages = std::setlocale(LC_MESSAGES, nullptr);
  if (messages && (std::strcmp(messages, "C") == 0 || std::strcmp(messages, "POSIX") == 0)) {
    g_setenv("LC_MESSAGES", "C.UTF-8", TRUE);
  }
  g_setenv("LANGUAGE", name.c_str(), TRUE);
}

// How long a stop request may take, after the service's drain, before the
// process ends regardless.
constexpr std::chrono::milliseconds kStopGrace{2000};

// Below 0 or damaged, the setting reads as its default.
std::chrono::seconds DrainLimit(Settings& settings) {
  return std::chrono::seconds(settings.GetDrainSeconds());
}

void CloseEverything(MainWindow& window) {
  // A modal dialog's own loop would hold the program until someone answers
  // it; a stop request closes every open dialog as its close button would.
  for (Gtk::Window* open : Gtk::Window::list_toplevels()) {
    auto* dialog = dynamic_cast<Gtk::Dialog*>(open);
    if (dialog && dialog->get_visible()) dialog->response(Gtk::RESPONSE_DELETE_EVENT);
  }
  // Nobody may be there to answer whether a changed list is saved.
  window.CloseUnasked();
}

}  // namespace

int RunProgram(int argc, char** argv) {
  g_set_application_name("Vistrel - instant Snapshots");
  // The texts are chosen as the program chooses them, before the toolkit
  // starts, so that its own texts follow them. The system's languages are
  // read before LANGUAGE points at the chosen one.
  const std::vector<std::string> languages = SystemLanguages();
  const Localization texts = [&languages] {
    Settings settings;
    return StartupLocalization(settings, languages);
  }();
  UseLanguageForToolkit(texts.languageId());
  // The program keeps its own single-instance rule, so GApplication's is off.
  auto app = Gtk::Application::create("com.quentara.vistrel", Gio::APPLICATION_NON_UNIQUE);
  // A second start hands its parameters to the running copy and ends here,
  // before any window exists.
  SingleInstance instance;
  if (instance.rejected())
    return instance.HandOver(argc, argv, texts.Text(StringId::AlreadyRunning));
  // Outlives the program, so that a stop request bounds its teardown too.
  ExitDeadline deadline;
  Program program(ProgramOptions{std::make_shared<MessageBoxReporter>(), 1, languages});
  MainWindow& window = program.window();
  // Hand-overs arrive through the main loop, which ends before the program.
  instance.Listen([&window, &program](const std::string& message) {
    CommandLineReceived(window, program.intake(), program.localization(), message);
  });
  // The service first answers what it holds, then the program closes as its
  // close command would.
  const std::chrono::seconds drainLimit = DrainLimit(program.settings());
  ServiceDrain drain(program.httpService(), drainLimit);
  StopOnSignals signals(deadline, drainLimit + kStopGrace,
                        [&drain, &window] { drain.Begin([&window] { CloseEverything(window); }); });
  return app->run(window);
}

}  // namespace vistrel

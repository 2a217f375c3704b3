#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/StringTable.h"
#include "snapshot/CaptureTimings.h"

namespace vistrel {

class AboutDialog;
class BatchIntake;
class BrowserEngine;
class CaptureService;
class ServiceViewPool;
class CommandSet;
class ErrorReporter;
class HttpService;
class Logger;
class MainWindow;
class OptionsDialog;
class Settings;
class SnapshotEngine;
struct CaptureState;

// How a program is made: the program itself takes the defaults.
struct ProgramOptions {
  // Where errors that leave a handler are shown; standard error when empty.
  std::shared_ptr<ErrorReporter> errorReporter;
  // Tests run every timer this many times faster.
  unsigned timerSpeedup = 1;
  // The system's languages as the locale names them, most wanted first
  // ("en_GB.UTF-8", "en", "C"); they choose the texts while the Language
  // setting is not stored. None: the built-in German texts.
  std::vector<std::string> systemLanguages{};
  // Tests shorten the time limits of a capture's steps.
  CaptureTimings captureTimings = {};
};

// The texts of a start: the system's languages choose the first set, then a
// stored Language setting switches to its language.
Localization StartupLocalization(Settings& settings,
                                 const std::vector<std::string>& systemLanguages);

// The program's long-lived objects, created in a fixed order, each given
// what it uses, and destroyed in reverse at the end.
class Program {
 public:
  explicit Program(ProgramOptions options = {});
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  Logger& logger();
  Localization& localization();
  Settings& settings();
  CommandSet& commands();
  CaptureState& captureState();
  BrowserEngine& browser();
  SnapshotEngine& snapshots();
  CaptureService& captureService();
  HttpService& httpService();
  // The HTTP service's own views; nullptr when ServiceViews is 0.
  ServiceViewPool* serviceViews();
  MainWindow& window();
  OptionsDialog& optionsDialog();
  AboutDialog& aboutDialog();
  BatchIntake& intake();

 private:
  struct Objects;
  std::unique_ptr<Objects> objects_;
  // Gone with the program: a dialog whose showing was put off finds it ended.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Runs the program until its main window is closed; SIGTERM and SIGINT close
// the main window as the close command does.
int RunProgram(int argc, char** argv);

}  // namespace vistrel

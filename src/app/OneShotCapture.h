#pragma once

#include <glib.h>
#include <glibmm/main.h>

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "base/CaptureTicket.h"
#include "base/MainLoopTimeout.h"
#include "browser/BrowserEngine.h"
#include "snapshot/CaptureService.h"
#include "snapshot/CaptureState.h"
#include "snapshot/SnapshotEngine.h"

namespace vistrel {

class Localization;
class Settings;

// What a run of captures asks for beyond the addresses.
struct OneShotChoices {
  CaptureOptions options;  // over the settings, for every address
  bool json = false;       // a JSON line for each address instead of its path
  // A page answered with a status of 400 or above counts as failed.
  bool failOnPageError = false;
};

// Captures addresses one after the other with the current settings, through
// a capture service of its own whose browser no window shows: the command
// line's --capture. Writes the path of each thumbnail written to out, and
// each address that failed, with the reason, to err. Needs GTK started on
// some display.
class OneShotCapture {
 public:
  // How long a page may take to load before its address counts as failed.
  static constexpr unsigned kLoadLimitMs = 60000;

  // showProgress writes a line to err as each address begins.
  OneShotCapture(Settings& settings, const Localization& texts, std::ostream& out,
                 std::ostream& err, bool showProgress, unsigned loadLimitMs = kLoadLimitMs,
                 OneShotChoices choices = {});
  ~OneShotCapture();
  OneShotCapture(const OneShotCapture&) = delete;
  OneShotCapture& operator=(const OneShotCapture&) = delete;

  // Runs the main loop until every address has been captured or has failed.
  ExitStatus Run(const std::vector<std::string>& addresses);

 private:
  void Begin();
  // The service moved on: the current address may have its answer.
  void Look();
  void Failed(const std::string& reason, const CaptureJob* job = nullptr);
  // The address's JSON line, when asked for.
  void Report(const CaptureJob* job, const std::optional<std::string>& error);
  void Next();

  Settings& settings_;
  const Localization& texts_;
  std::ostream& out_;
  std::ostream& err_;
  bool showProgress_;
  unsigned loadLimitMs_;
  OneShotChoices choices_;
  gint64 startedUs_ = 0;  // of the current address

  CaptureState state_;
  BrowserEngine browser_;
  SnapshotEngine snapshots_{browser_, settings_, state_};
  CaptureService service_;

  std::vector<std::string> addresses_;
  std::size_t current_ = 0;
  std::size_t failures_ = 0;
  CaptureTicket ticket_ = kNoTicket;
  // The next step, taken from the main loop rather than from inside a
  // browser callback.
  MainLoopTimeout step_;
  Glib::RefPtr<Glib::MainLoop> loop_;
};

}  // namespace vistrel

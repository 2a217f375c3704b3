#pragma once

#include <glibmm/main.h>

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "base/MainLoopTimeout.h"
#include "base/Timer.h"
#include "browser/BrowserEngine.h"
#include "snapshot/CaptureState.h"
#include "snapshot/SnapshotEngine.h"

namespace vistrel {

class Settings;

// Captures addresses one after the other with the current settings, in a
// browser of its own that no window shows: the command line's --capture.
// Writes the path of each thumbnail written to out, and each address that
// failed, with the reason, to err. Needs GTK started on some display.
class OneShotCapture {
 public:
  // How long a page may take to load before its address counts as failed.
  static constexpr unsigned kLoadLimitMs = 60000;

  // showProgress writes a line to err as each address begins.
  OneShotCapture(Settings& settings, std::ostream& out, std::ostream& err, bool showProgress,
                 unsigned loadLimitMs = kLoadLimitMs);
  ~OneShotCapture();
  OneShotCapture(const OneShotCapture&) = delete;
  OneShotCapture& operator=(const OneShotCapture&) = delete;

  // Runs the main loop until every address has been captured or has failed.
  ExitStatus Run(const std::vector<std::string>& addresses);

 private:
  void Begin();
  void PollLoad();
  void Capture();
  void Failed(const std::string& reason);
  void Next();
  // Runs a step; an error that leaves it fails the current address.
  void Attempt(const std::function<void()>& step);

  Settings& settings_;
  std::ostream& out_;
  std::ostream& err_;
  bool showProgress_;
  unsigned loadLimitMs_;

  CaptureState state_;
  BrowserEngine browser_;
  SnapshotEngine snapshots_{browser_, settings_, state_};
  sigc::connection loadError_;

  std::vector<std::string> addresses_;
  std::size_t current_ = 0;
  std::size_t failures_ = 0;
  std::string requested_;  // the current address as it was loaded
  bool loadFailed_ = false;
  gint64 deadline_ = 0;
  // Watches the load of the current address.
  Timer loadPoll_{100};
  // The next step, taken from the main loop rather than from inside a
  // browser callback.
  MainLoopTimeout step_;
  Glib::RefPtr<Glib::MainLoop> loop_;
};

}  // namespace vistrel

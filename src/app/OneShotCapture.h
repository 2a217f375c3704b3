#pragma once

#include <glibmm/main.h>

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "base/CaptureTicket.h"
#include "base/MainLoopTimeout.h"
#include "snapshot/ServiceViewPool.h"

namespace vistrel {

class Localization;
class Settings;

// Captures addresses with the current settings on views of its own that no
// window shows, several at once: the command line's --capture. Writes the
// path of each thumbnail written to out, and each address that failed, with
// the reason, to err, in the order of the addresses whichever ends first.
// Needs GTK started on some display.
class OneShotCapture {
 public:
  // How long a page may take to load before its address counts as failed.
  static constexpr unsigned kLoadLimitMs = 60000;

  // showProgress writes a line to err as each address begins; jobs is how
  // many addresses are captured at once.
  OneShotCapture(Settings& settings, const Localization& texts, std::ostream& out,
                 std::ostream& err, bool showProgress, unsigned loadLimitMs = kLoadLimitMs,
                 int jobs = CommandLine::kDefaultJobs);
  ~OneShotCapture();
  OneShotCapture(const OneShotCapture&) = delete;
  OneShotCapture& operator=(const OneShotCapture&) = delete;

  // Runs the main loop until every address has been captured or has failed.
  ExitStatus Run(const std::vector<std::string>& addresses);

 private:
  // One address of the run and what became of it.
  struct Address {
    std::string given;
    CaptureTicket ticket = kNoTicket;
  };

  void Begin();
  // The views moved on: the next addresses in order may have their answers.
  void Look();
  // Whether the address's answer is there; writes it if so.
  bool Answered(const Address& address);
  void Failed(const std::string& address, const std::string& reason);

  Settings& settings_;
  const Localization& texts_;
  std::ostream& out_;
  std::ostream& err_;
  bool showProgress_;
  unsigned loadLimitMs_;
  int jobs_;

  std::vector<Address> addresses_;
  std::size_t next_ = 0;  // the first address not yet answered
  std::size_t failures_ = 0;
  std::unique_ptr<ServiceViewPool> views_;
  // The next step, taken from the main loop rather than from inside a
  // browser callback.
  MainLoopTimeout step_;
  Glib::RefPtr<Glib::MainLoop> loop_;
};

}  // namespace vistrel

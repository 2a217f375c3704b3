#pragma once

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/CommandSet.h"
#include "app/MainWindow.h"
#include "app/Program.h"
#include "base/Log.h"
#include "base/Timer.h"
#include "settings/Settings.h"
#include "snapshot/CaptureState.h"
#include "snapshot/SnapshotEngine.h"
#include "snapshot/SnapshotNaming.h"
#include "support/LoopbackPorts.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/TempDir.h"

namespace vistrel::testing {

// The whole program in the test process, with its own settings, a save
// folder, a page server on loopback, timers four times faster, and every log
// line of level 5 and below recorded.
class RunningProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    home.writeIni("[Config]\nSaveDirectory=sz:" + out.path() + "\nLoglevel=dword:5\n" +
                  FreeHttpPortLine() + extraConfig);
    program.emplace(ProgramOptions{nullptr, 4});
    program->window().show();
    program->logger().setView([this](const std::string& line) { log.push_back(line); });
  }
  void TearDown() override { program.reset(); }

  bool Logged(const std::string& line) const {
    return std::find(log.begin(), log.end(), line) != log.end();
  }
  long Count(const std::string& line) const { return std::count(log.begin(), log.end(), line); }
  // Whether the thumbnail of the address, named by its MD5, has been written.
  bool ThumbExists(const std::string& url) const {
    return g_file_test((out.path() + "/" + MD5Hex(url) + ".jpg").c_str(), G_FILE_TEST_IS_REGULAR);
  }

  // Whether the capture of the address has been written and has ended.
  bool Captured(const std::string& url) {
    return ThumbExists(url) && !program->snapshots().Capturing();
  }

  std::string extraConfig;  // more [Config] lines, set before SetUp
  ConfigHome home;
  TempDir out;
  LoopbackServer server;
  std::optional<Program> program;
  std::vector<std::string> log;
};

// A page with a title, which the window's caption takes after a capture.
inline std::string TitledPage(const std::string& title, const std::string& head = "",
                              const std::string& body = "") {
  return "<!DOCTYPE html><html><head><title>" + title + "</title>" + head + "</head><body>" +
         title + body + "</body></html>";
}

}  // namespace vistrel::testing

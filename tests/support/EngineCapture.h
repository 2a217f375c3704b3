#pragma once

// A browser view in a window of its own with a snapshot engine over it, for
// tests that capture real pages without the main window.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "base/Log.h"
#include "browser/BrowserEngine.h"
#include "settings/Settings.h"
#include "snapshot/CaptureState.h"
#include "snapshot/CaptureTimings.h"
#include "snapshot/SnapshotEngine.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/TempDir.h"

namespace vistrel::testing {

class EngineCapture : public ::testing::Test {
 protected:
  EngineCapture(CaptureTimings stepLimits, unsigned waitMs)
      : timings(stepLimits), waitMs_(waitMs) {}

  // Shows the view in its window, and the capture's status texts in status.
  void ShowView() {
    window.set_default_size(640, 480);
    window.add(engine.widget());
    window.show_all();
    snapshots.setStatusView([this](const std::string& text) { status = text; }, [] {});
    ASSERT_TRUE(RunUntil([&] { return engine.Size().height > 1; }, waitMs_));
  }

  void Load(const std::string& path) {
    engine.Navigate(server.Url(path));
    ASSERT_TRUE(RunUntil(
        [&] {
          return engine.readyState() == ReadyState::Complete && !engine.IsLoading() &&
                 engine.LocationURL() == server.Url(path);
        },
        waitMs_))
        << "loading " << path;
  }

  std::exception_ptr Capture() {
    std::optional<std::exception_ptr> result;
    snapshots.CreateSnapshot([&](std::exception_ptr e) { result = e; });
    EXPECT_TRUE(RunUntil([&] { return result.has_value(); }, waitMs_)) << "capture never ended";
    return result.value_or(nullptr);
  }

  // Whether the log (as kept in lines by the test's view) has the line.
  bool Logged(const std::string& line) const {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  ConfigHome home;
  TempDir out;
  LoopbackServer server;
  Logger logr;
  std::vector<std::string> lines;
  Gtk::Window window;
  BrowserEngine engine;
  Settings settings;
  CaptureState state;
  CaptureTimings timings;
  SnapshotEngine snapshots{engine, settings, state, timings};
  std::string status;

 private:
  unsigned waitMs_;
};

}  // namespace vistrel::testing

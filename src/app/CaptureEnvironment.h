#pragma once

#include <string>
#include <vector>

namespace vistrel {

// The environment a --capture run sets up before GTK and the engine start.
// Nobody sees what it draws, so it keeps the toolkit and the engine from
// starting what only a watched window uses: the accessibility bus and its
// registry, OpenGL for a view drawn without compositing, and a session bus
// autolaunched on a screen that nobody else can reach. Each entry only
// fills in a variable the environment does not set, so a user's own choice
// wins.
struct EnvironmentEntry {
  std::string name;
  std::string value;

  bool operator==(const EnvironmentEntry&) const = default;
};

struct CaptureSurroundings {
  // Accelerated compositing was asked for (AcceleratedCompositing).
  bool compositing = false;
  // The program started the X screen it draws on itself.
  bool ownDisplay = false;
  // A session bus is named (DBUS_SESSION_BUS_ADDRESS) or the user's bus
  // socket is there ($XDG_RUNTIME_DIR/bus).
  bool sessionBusKnown = false;
};

std::vector<EnvironmentEntry> CaptureEnvironment(const CaptureSurroundings& surroundings);

// Whether this process would find a session bus without autolaunching one.
bool SessionBusKnown();

// Sets each entry whose variable is not set yet.
void ApplyMissing(const std::vector<EnvironmentEntry>& entries);

}  // namespace vistrel

#include "app/CaptureEnvironment.h"

#include <glib.h>

#include <cstdlib>

namespace vistrel {

std::vector<EnvironmentEntry> CaptureEnvironment(const CaptureSurroundings& surroundings) {
  // The toolkit's bridge and the engine's page processes each ask the session
  // bus to launch the accessibility bus; an empty address tells the engine
  // there is none.
  std::vector<EnvironmentEntry> entries{{"NO_AT_BRIDGE", "1"}, {"WEBKIT_A11Y_BUS_ADDRESS", ""}};
  if (!surroundings.compositing) {
    // Without compositing the view is drawn in software; probing OpenGL
    // loads the software rasterizer and its threads for nothing, once in the
    // toolkit and once in the engine's check for buffer sharing.
    entries.push_back({"GDK_GL", "disable"});
    entries.push_back({"WEBKIT_DISABLE_DMABUF_RENDERER", "1"});
  }
  if (surroundings.ownDisplay && !surroundings.sessionBusKnown) {
    // A bus autolaunched on our own screen serves nobody but this run, and
    // every process that looks for one would wait for it to start.
    entries.push_back({"DBUS_SESSION_BUS_ADDRESS", "disabled:"});
  }
  return entries;
}

bool SessionBusKnown() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return false;
  gchar* socket = g_build_filename(runtime, "bus", nullptr);
  const bool there = g_file_test(socket, G_FILE_TEST_EXISTS);
  g_free(socket);
  return there;
}

void ApplyMissing(const std::vector<EnvironmentEntry>& entries) {
  for (const EnvironmentEntry& entry : entries) setenv(entry.name.c_str(), entry.value.c_str(), 0);
}

}  // namespace vistrel

#pragma once

#include <glib.h>

#include <string>

namespace vistrel {

// Whether the environment names a display for GTK to open (DISPLAY or
// WAYLAND_DISPLAY, not empty).
bool HasDisplay();

// A virtual X screen of the program's own: an Xvfb on a display number it
// picks itself, so that copies started at the same moment never race for
// one. The server goes with the object, and with the process should that
// end without it, so no screen is ever left behind.
class PrivateDisplay {
 public:
  // Whether the screen offers OpenGL to its clients. Without it, Xvfb loads
  // no GL driver at its start, which takes a good part of that start.
  enum class OpenGl { Offered, Left };

  // Starts Xvfb and returns once it accepts connections; throws
  // XvfbStartError when it cannot be started.
  explicit PrivateDisplay(OpenGl openGl = OpenGl::Offered);
  ~PrivateDisplay();
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

  // The display's name, ":<number>", as DISPLAY takes it.
  const std::string& name() const { return name_; }
  GPid pid() const { return pid_; }

  // Points this process and what it starts at the display: DISPLAY, and no
  // accessibility bus, since no screen reader can see this screen.
  void MakeCurrent() const;

 private:
  GPid pid_ = 0;
  std::string name_;
};

}  // namespace vistrel

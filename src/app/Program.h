#pragma once

#include <memory>

namespace Gtk {
class Application;
}

namespace vistrel {

// The program's seven long-lived objects, created in their fixed order and
// destroyed in reverse at the end. The globals (Module, Vistrel, VistrelWnd,
// Form1, AboutBox, Server, Logr) point into this object while it lives.
class Program {
 public:
  Program();
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

 private:
  struct Objects;
  std::unique_ptr<Objects> objects_;
};

// Runs the program until its main window is closed; SIGTERM and SIGINT close
// the main window as the close command does.
int RunProgram(int argc, char** argv);

}  // namespace vistrel

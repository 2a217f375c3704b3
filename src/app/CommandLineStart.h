#pragma once

namespace vistrel {

// The program's entry. The command line decides: help and version answer at
// once without a display; --capture runs one-shot captures without a window,
// HTTP service or single-instance guard; anything else starts the program
// with its window. Without a display, a private Xvfb is started for the
// captures or the window and ended with them. Returns the exit code.
int StartFromCommandLine(int argc, char** argv);

}  // namespace vistrel

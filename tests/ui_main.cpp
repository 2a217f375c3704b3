// Entry of the tests that need GTK and WebKit. GTK is started only when tests
// run, so that listing them (ctest's discovery) needs no display.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include "browser/PageFonts.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // The programs the tests start choose their language by the system's, and
  // the tests expect German, whatever the locale of the machine.
  g_setenv("LANGUAGE", "de", TRUE);
  // What the toolkit remembers (a file chooser's size) stays in the process,
  // so no test leaves it in the user's settings or finds it there.
  g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
  // Pages are drawn in the fonts the program gives them, set up before any
  // thread can read the environment.
  vistrel::PreparePageFonts();
  if (!GTEST_FLAG_GET(list_tests)) {
    if (!gtk_init_check(&argc, &argv)) {
      std::fprintf(stderr, "ui_tests: no display; run them through scripts/test.sh\n");
      return 1;
    }
    Gtk::Main::init_gtkmm_internals();
  }
  return RUN_ALL_TESTS();
}

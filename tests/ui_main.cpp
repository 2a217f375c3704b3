// Entry of the tests that need GTK and WebKit. GTK is started only when tests
// run, so that listing them (ctest's discovery) needs no display.
#include <gtest/gtest.h>
#include <gtkmm.h>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (!GTEST_FLAG_GET(list_tests)) {
    if (!gtk_init_check(&argc, &argv)) {
      std::fprintf(stderr, "ui_tests: no display; run them through scripts/test.sh\n");
      return 1;
    }
    Gtk::Main::init_gtkmm_internals();
  }
  return RUN_ALL_TESTS();
}

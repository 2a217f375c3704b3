#include "base/ErrorGuard.h"

#include <glib.h>

#include <cstdio>
#include <exception>

namespace vistrel {

namespace {

class StderrReporter : public ErrorReporter {
 public:
  void report(const std::string& message) override {
    std::fprintf(stderr, "%s\n", message.c_str());
  }
};

std::shared_ptr<ErrorReporter>& CurrentReporter() {
  static std::shared_ptr<ErrorReporter> reporter = std::make_shared<StderrReporter>();
  return reporter;
}

}  // namespace

std::shared_ptr<ErrorReporter> SetErrorReporter(std::shared_ptr<ErrorReporter> reporter) {
  auto previous = CurrentReporter();
  CurrentReporter() = std::move(reporter);
  return previous;
}

void Guard(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    CurrentReporter()->report(error.what());
  } catch (...) {
    CurrentReporter()->report("Unbekannter Fehler");
  }
}

void RunModal(std::function<void()> handler) {
  GSource* current = g_main_current_source();
  if (!current || g_source_get_can_recurse(current)) {
    handler();
    return;
  }
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        Guard(*static_cast<std::function<void()>*>(data));
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(handler)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void ReportError(std::exception_ptr error) {
  if (error) Guard([&] { std::rethrow_exception(error); });
}

}  // namespace vistrel

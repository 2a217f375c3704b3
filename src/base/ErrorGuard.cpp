/*
 * Ends exceptions in the log sink's reporter or turns them into text, and moves a modal handler to
 * a one-shot idle source when the current source cannot recurse.
 */
#include "base/ErrorGuard.h"

#include <glib.h>

#include <exception>

#include "base/Log.h"

namespace vistrel {

void Guard(const std::function<void()>& handler) noexcept {
  try {
    handler();
  } catch (const std::exception& error) {
    Logger::ReportError(Logger::MessageOf(error));
  } catch (...) {
    Logger::ReportError("Unbekannter Fehler");
  }
}

void RunModal(std::function<void()> handler) {
  GSource* current = g_main_current_source();
  if (!current || g_source_get_can_recurse(current)) {
    // Runs unguarded, so an exception reaches the caller here.
    handler();
    return;
  }
  // The handler moves to the heap because RunModal returns before it runs; the last function frees
  // it when the source is destroyed, even if it never ran.
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        Guard(*static_cast<std::function<void()>*>(data));
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(handler)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

std::string ErrorText(std::exception_ptr error) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return Logger::MessageOf(e);
  } catch (...) {
    return "Unbekannter Fehler";
  }
}

void ReportError(std::exception_ptr error) noexcept {
  // Rethrowing inside Guard reuses its catch clauses.
  if (error) Guard([&] { std::rethrow_exception(error); });
}

}  // namespace vistrel

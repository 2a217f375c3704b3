#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace vistrel {

// Runs a handler. An exception that leaves it is reported with its text (in
// the log sink's wording, Logger::MessageOf) through the log sink's error
// reporter and the program goes on; this is the
// one place where handler errors end. Every entry from C code (a library's
// callback, a main-loop source, a signal) runs its work inside it, so no
// exception ever unwinds through C frames.
void Guard(const std::function<void()>& handler) noexcept;

// Runs a handler that shows a modal dialog, whose loop then dispatches the
// events. Inside an event source that cannot recurse (an accessibility action
// arrives through one) that source would stall until the dialog closes, and a
// screen reader could not read the dialog; there the handler runs, guarded,
// once the source has returned. Anywhere else it runs at once.
void RunModal(std::function<void()> handler);

// Reports an error that ended an asynchronous operation, as Guard would
// have reported it had the operation been a plain call; nothing for null.
void ReportError(std::exception_ptr error) noexcept;

// The text Guard reports for an error: its message as Logger::MessageOf words
// it, or "Unbekannter Fehler" for anything that is no std::exception. Empty
// for null.
std::string ErrorText(std::exception_ptr error);

// Wraps a handler so that every call runs inside Guard.
template <typename... Args>
std::function<void(Args...)> Guarded(std::function<void(Args...)> handler) {
  return [handler = std::move(handler)](Args... args) { Guard([&] { handler(args...); }); };
}

}  // namespace vistrel

#pragma once

#include <string>
#include <utility>

#include "base/Error.h"

namespace vistrel {

// The private display's Xvfb could not be started. The reason is kept apart
// so that the interface can word the message in its own language; the
// message itself is the German one.
class XvfbStartError : public Error {
 public:
  enum class Reason {
    NoPipe,
    // The system could not start it; systemMessage says why.
    NotStarted,
    // It ended without naming the display it took.
    NamedNoDisplay,
  };

  explicit XvfbStartError(Reason reason, std::string systemMessage = {})
      : Error(GermanText(reason, systemMessage)),
        reason_(reason),
        systemMessage_(std::move(systemMessage)) {}

  Reason reason() const { return reason_; }
  const std::string& systemMessage() const { return systemMessage_; }

 private:
  static std::string GermanText(Reason reason, const std::string& systemMessage) {
    const std::string start = "Xvfb konnte nicht gestartet werden: ";
    switch (reason) {
      case Reason::NoPipe:
        return start + "keine Pipe";
      case Reason::NotStarted:
        return start + systemMessage;
      case Reason::NamedNoDisplay:
        return start + "es nannte keinen Bildschirm";
    }
    return start;
  }

  Reason reason_;
  std::string systemMessage_;
};

}  // namespace vistrel

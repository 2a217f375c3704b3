#pragma once

#include <string>

#include "app/StringTable.h"
#include "base/CaptureTicket.h"

namespace vistrel {

// A failed load as the log and the status bar name it:
// "Seite nicht geladen: ADDRESS (REASON)".
std::string LoadFailureText(const Localization& texts, const std::string& address,
                            CaptureProblem problem, const std::string& reason);

// Why an address has no thumbnail, as the command line says it; loadLimitSeconds
// is the time a page was given to load.
std::string CaptureProblemText(const Localization& texts, const CaptureOutcome& outcome,
                               unsigned loadLimitSeconds);

}  // namespace vistrel

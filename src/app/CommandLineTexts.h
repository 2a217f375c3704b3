#pragma once

#include <string>

#include "app/CommandLine.h"
#include "app/StringTable.h"

namespace vistrel {

// The command line's texts in the interface's language, each ending with a
// line break.
std::string UsageText(const Localization& texts);
// What standard error shows on bad usage: the problem and where to read more.
std::string BadUsageText(const Localization& texts, const UsageProblem& problem);
// The problem alone, without the program's name.
std::string UsageProblemText(const Localization& texts, const UsageProblem& problem);

}  // namespace vistrel

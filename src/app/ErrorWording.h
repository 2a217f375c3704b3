#pragma once

#include <functional>

#include "app/StringTable.h"

namespace vistrel {

// Runs work. The errors of the layers below that tell the user what to
// change (a number that is none, a port that cannot be bound, a file that
// cannot be read or written) leave it worded in the interface's language;
// every other error passes unchanged.
void WordErrors(const Localization& texts, const std::function<void()>& work);

}  // namespace vistrel

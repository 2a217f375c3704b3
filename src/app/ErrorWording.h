#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "app/StringTable.h"

namespace vistrel {

// The message of an error of the layers below that tells the user what to
// change (a number that is none, a port that cannot be bound, a file that
// cannot be read or written, ...), worded in the interface's language;
// nothing for any other error, whose own message stands.
std::optional<std::string> WordedError(const Localization& texts, const std::exception& error);

// Runs work. The errors WordedError words leave it as vistrel::Error with
// that wording; every other error passes unchanged.
void WordErrors(const Localization& texts, const std::function<void()>& work);

}  // namespace vistrel

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "settings/StoredValue.h"

namespace vistrel {

// What a stored value means when read as one of the store's kinds; nothing
// when it cannot be read so. A number typed as text counts as that number,
// since the file invites hand edits and a value without a kind is text.

// A dword, or text holding a decimal integer of 32 bits.
std::optional<std::int32_t> ReadAsInteger(const StoredValue& value);
// Text of either text kind; an empty value of another kind is empty text.
std::optional<std::string> ReadAsText(const StoredValue& value);
// Eight bytes holding a double, a dword, or text holding a decimal number
// with "." or the given separator (the locale's). Not a number and the
// infinities are not read: no setting means them.
std::optional<double> ReadAsFloat(const StoredValue& value, std::string_view separator);

}  // namespace vistrel

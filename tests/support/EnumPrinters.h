/*
 * Lets a ReadyState be streamed as a word, so that a failed assertion shows the state's name.
 */
#pragma once

#include <ostream>

#include "base/ReadyState.h"

namespace vistrel {

// Readable failure messages for the state enums.
inline std::ostream& operator<<(std::ostream& out, ReadyState state) {
  switch (state) {
    case ReadyState::Uninitialized:
      return out << "Uninitialized";
    case ReadyState::Loading:
      return out << "Loading";
    case ReadyState::Interactive:
      return out << "Interactive";
    case ReadyState::Complete:
      return out << "Complete";
  }
  // Reached only by a value that no case names.
  return out << "ReadyState(" << static_cast<int>(state) << ")";
}

}  // namespace vistrel

#pragma once

#include <exception>
#include <string>

#include "base/Error.h"

namespace vistrel {

// A question to the page that got no answer within its time.
class ScriptTimeout : public Error {
 public:
  explicit ScriptTimeout(const std::string& message) : Error(message) {}
};

inline bool IsScriptTimeout(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const ScriptTimeout&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace vistrel

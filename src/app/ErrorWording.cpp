#include "app/ErrorWording.h"

#include <string>

#include "base/Error.h"
#include "server/PortBindError.h"
#include "settings/OptionsValues.h"

namespace vistrel {

void WordErrors(const Localization& texts, const std::function<void()>& work) {
  try {
    work();
  } catch (const NotAFloatError& error) {
    throw Error(FormatMessage(texts.Text(StringId::NotAFloat), error.text()));
  } catch (const PortBindError& error) {
    // The port goes in first: the system's reason could hold a "%s" itself.
    const std::string withPort =
        FormatMessage(texts.Text(StringId::HttpBindFailed), std::to_string(error.port()));
    throw Error(FormatMessage(withPort, error.reason()));
  }
}

}  // namespace vistrel

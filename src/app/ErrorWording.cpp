#include "app/ErrorWording.h"

#include <string>

#include "base/Error.h"
#include "base/FileError.h"
#include "server/PortBindError.h"
#include "settings/OptionsValues.h"

namespace vistrel {

namespace {

// A pattern with two "%s". The first goes in first and the result is not
// searched again there, so a "%s" in the first argument stays as it is.
std::string FormatTwo(const std::string& pattern, const std::string& first,
                      const std::string& second) {
  const std::size_t at = pattern.find("%s");
  if (at == std::string::npos) return pattern;
  return pattern.substr(0, at) + first + FormatMessage(pattern.substr(at + 2), second);
}

}  // namespace

void WordErrors(const Localization& texts, const std::function<void()>& work) {
  try {
    work();
  } catch (const NotAFloatError& error) {
    throw Error(FormatMessage(texts.Text(StringId::NotAFloat), error.text()));
  } catch (const PortBindError& error) {
    throw Error(FormatTwo(texts.Text(StringId::HttpBindFailed), std::to_string(error.port()),
                          error.reason()));
  } catch (const FileError& error) {
    const bool read = error.access() == FileError::Access::Read;
    throw Error(FormatTwo(texts.Text(read ? StringId::FileUnreadable : StringId::FileUnwritable),
                          error.path(), error.reason()));
  }
}

}  // namespace vistrel

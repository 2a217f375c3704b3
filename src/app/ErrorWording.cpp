#include "app/ErrorWording.h"

#include <string>

#include "app/XvfbStartError.h"
#include "base/Error.h"
#include "base/FileError.h"
#include "server/PortBindError.h"
#include "settings/OptionsValues.h"

namespace vistrel {

namespace {

std::string Worded(const Localization& texts, const XvfbStartError& error) {
  switch (error.reason()) {
    case XvfbStartError::Reason::NoPipe:
      return texts.Text(StringId::XvfbNoPipe);
    case XvfbStartError::Reason::NotStarted:
      return FormatMessage(texts.Text(StringId::XvfbNotStarted), error.systemMessage());
    case XvfbStartError::Reason::NamedNoDisplay:
      return texts.Text(StringId::XvfbNamedNoDisplay);
  }
  return error.what();
}

}  // namespace

std::optional<std::string> WordedError(const Localization& texts, const std::exception& error) {
  if (const auto* e = dynamic_cast<const NotAFloatError*>(&error)) {
    return FormatMessage(texts.Text(StringId::NotAFloat), e->text());
  }
  if (const auto* e = dynamic_cast<const PortBindError*>(&error)) {
    return FormatArguments(texts.Text(StringId::HttpBindFailed),
                           {std::to_string(e->port()), e->reason()});
  }
  if (const auto* e = dynamic_cast<const FileError*>(&error)) {
    const bool read = e->access() == FileError::Access::Read;
    return FormatArguments(texts.Text(read ? StringId::FileUnreadable : StringId::FileUnwritable),
                           {e->path(), e->reason()});
  }
  if (const auto* e = dynamic_cast<const XvfbStartError*>(&error)) return Worded(texts, *e);
  return std::nullopt;
}

void WordErrors(const Localization& texts, const std::function<void()>& work) {
  try {
    work();
  } catch (const std::exception& error) {
    std::optional<std::string> worded = WordedError(texts, error);
    if (!worded) throw;
    throw Error(*worded);
  }
}

}  // namespace vistrel

/*
 * Turns the typed errors of the lower layers into messages in the interface's language.
 * WordedError finds the concrete type by dynamic_cast, reads the details the error carries (path,
 * reason, port, format) and puts them into a text from the Localization; types with several causes
 * go through a Worded overload that picks the text by cause. WordErrors wraps a piece of work and
 * uses WordedError to replace what it throws. The code keeps no state, so each message follows the
 * texts passed in with the call.
 */
#include "app/ErrorWording.h"

#include <string>

#include "app/XvfbStartError.h"
#include "base/AtomicWriteError.h"
#include "base/Error.h"
#include "base/FileError.h"
#include "image/FilterWidthError.h"
#include "image/ImageSizeError.h"
#include "intake/InstanceError.h"
#include "server/PortBindError.h"
#include "settings/SettingsWriteError.h"
#include "settings/UserNumbers.h"
#include "snapshot/NoSaveDirectoryError.h"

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
  // Reached only by a reason the switch has no case for. The error's own message then stands in,
  // so a newly added reason still shows something until it gets a text here.
  return error.what();
}

std::string Worded(const Localization& texts, const ImageSizeError& error) {
  switch (error.problem()) {
    case ImageSizeError::Problem::Empty:
      return FormatMessage(texts.Text(StringId::ImageEmpty), error.format());
    case ImageSizeError::Problem::NoSizeOfFormat:
      return FormatArguments(texts.Text(StringId::ImageNoSizeOfFormat),
                             {error.format(), error.path()});
    case ImageSizeError::Problem::TooLargeForFile:
      return FormatArguments(texts.Text(StringId::ImageTooLargeForFile),
                             {error.format(), error.path()});
  }
  return error.what();
}

std::string Worded(const Localization& texts, const FilterWidthError& error) {
  switch (error.problem()) {
    case FilterWidthError::Problem::ZeroScale:
      return texts.Text(StringId::FilterZeroScale);
    case FilterWidthError::Problem::Invalid:
      return texts.Text(StringId::FilterWidthInvalid);
    case FilterWidthError::Problem::TooLarge:
      return texts.Text(StringId::FilterWidthTooLarge);
  }
  return error.what();
}

// There is no fallback to what() here: every problem other than KeyNotCreated is worded as data
// that could not be set and names the key. A further problem value would need a branch of its own.
std::string Worded(const Localization& texts, const SettingsWriteError& error) {
  if (error.problem() == SettingsWriteError::Problem::KeyNotCreated) {
    return FormatMessage(texts.Text(StringId::SettingsKeyNotCreated), error.sectionKeyPath());
  }
  return FormatMessage(texts.Text(StringId::SettingsDataNotSet), error.key());
}

std::string Worded(const Localization& texts, const InstanceError& error) {
  switch (error.problem()) {
    case InstanceError::Problem::ExecutablePathUnreadable:
      return FormatMessage(texts.Text(StringId::InstanceExecutablePathUnreadable),
                           error.systemMessage());
    case InstanceError::Problem::NoRunningCopy:
      return texts.Text(StringId::InstanceNoRunningCopy);
    case InstanceError::Problem::HandOverFailed:
      return FormatMessage(texts.Text(StringId::InstanceHandOverFailed), error.systemMessage());
    case InstanceError::Problem::NoAnswer:
      return texts.Text(StringId::InstanceNoAnswer);
  }
  return error.what();
}

}  // namespace

// The types are tried from top to bottom and the first match wins. If one of them is ever derived
// from another in this chain, the derived one has to be tested first, or it gets the wording of
// its base.
std::optional<std::string> WordedError(const Localization& texts, const std::exception& error) {
  if (const auto* e = dynamic_cast<const NotAFloatError*>(&error)) {
    return FormatMessage(texts.Text(StringId::NotAFloat), e->text());
  }
  if (const auto* e = dynamic_cast<const PortBindError*>(&error)) {
    return FormatArguments(texts.Text(StringId::HttpBindFailed),
                           {std::to_string(e->port()), e->reason()});
  }
  if (const auto* e = dynamic_cast<const FileError*>(&error)) {
    // One error type covers both directions. An access of Read gives the unreadable text, anything
    // else the unwritable one; path and reason are passed alike.
    const bool read = e->access() == FileError::Access::Read;
    return FormatArguments(texts.Text(read ? StringId::FileUnreadable : StringId::FileUnwritable),
                           {e->path(), e->reason()});
  }
  if (const auto* e = dynamic_cast<const AtomicWriteError*>(&error)) {
    return FormatArguments(texts.Text(StringId::FileNotReplaced), {e->path(), e->reason()});
  }
  if (const auto* e = dynamic_cast<const XvfbStartError*>(&error)) return Worded(texts, *e);
  if (const auto* e = dynamic_cast<const ImageSizeError*>(&error)) return Worded(texts, *e);
  if (const auto* e = dynamic_cast<const FilterWidthError*>(&error)) return Worded(texts, *e);
  if (const auto* e = dynamic_cast<const SettingsWriteError*>(&error)) return Worded(texts, *e);
  if (const auto* e = dynamic_cast<const InstanceError*>(&error)) return Worded(texts, *e);
  if (dynamic_cast<const NoSaveDirectoryError*>(&error))
    return texts.Text(StringId::NoSaveDirectory);
  // An empty result means "not worded here" and differs from an empty message; callers fall back
  // to the error's own text or rethrow.
  return std::nullopt;
}

void WordErrors(const Localization& texts, const std::function<void()>& work) {
  try {
    work();
  } catch (const std::exception& error) {
    std::optional<std::string> worded = WordedError(texts, error);
    // A bare throw passes on the original object with its full type, so handlers further out can
    // still tell it apart. Throwing error by name would copy it down to std::exception.
    if (!worded) throw;
    // From here on only the wording is left: the new Error no longer carries the path, port or
    // cause, so code that needs those must catch the original inside work.
    throw Error(*worded);
  }
}

}  // namespace vistrel

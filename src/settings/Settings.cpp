#include "settings/Settings.h"

#include <glib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "base/Error.h"
#include "settings/OptionTables.h"

namespace vistrel {

namespace {

constexpr const char* kConfig = "Config";
constexpr const char* kTypeError = "Ungültiger Datentyp für '%s'";
constexpr const char* kGetError = "Fehler beim Holen der Daten für '%s'";

[[noreturn]] void Fail(const char* pattern, const std::string& key) {
  throw Error(FormatMessage(pattern, key));
}

// A decimal integer as text; nothing when the text is not one.
std::optional<int> ParseDecimal(const std::string& text) {
  std::string t = text;
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.erase(0, 1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
  if (t.empty()) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(t.c_str(), &end, 10);
  if (errno != 0 || *end != '\0') return std::nullopt;
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
    return std::nullopt;
  }
  return static_cast<int>(value);
}

std::string ExecutableFolder() {
  std::unique_ptr<char, decltype(&g_free)> link(g_file_read_link("/proc/self/exe", nullptr),
                                                &g_free);
  if (!link) return "./";
  std::unique_ptr<char, decltype(&g_free)> dir(g_path_get_dirname(link.get()), &g_free);
  std::string folder = dir.get();
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

std::string ComputeDefaultSaveDirectory() {
  const std::string folder = ExecutableFolder();
  const std::string thumbs = folder + "thumbs/";
  const bool thumbsExists = g_file_test(thumbs.c_str(), G_FILE_TEST_IS_DIR);
  if (::access(thumbsExists ? thumbs.c_str() : folder.c_str(), W_OK) == 0) return thumbs;
  const char* pictures = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES);
  std::string base = pictures ? pictures : std::string(g_get_home_dir()) + "/Pictures";
  return base + "/Vistrel/thumbs/";
}

Settings::Settings(const std::string& baseKey)
    : store_(KeyFilePathForRegistryKey(baseKey), baseKey) {
  // Opening the key creates it when missing; like the registry's open, a
  // failure here is not reported: reads then give defaults and a write
  // reports the folder that cannot be made.
  store_.createFolder();
  // A damaged value must not stop the program at start: its cache keeps the
  // default, and the getter raises the error when the value is asked for.
  auto cache = [](auto& field, auto read, auto fallback) {
    try {
      field = read();
    } catch (const Error&) {
      field = fallback;
    }
  };
  cache(
      browserWidth_, [&] { return ReadInteger(kConfig, "BrowserWidth", 800); }, 800);
  cache(
      browserHeight_, [&] { return ReadInteger(kConfig, "BrowserHeight", 600); }, 600);
  cache(
      browserImageType_, [&] { return ReadString(kConfig, "BrowserImageType", "jpg"); },
      std::string("jpg"));
  cache(
      browserFullHeight_, [&] { return ReadBool(kConfig, "BrowserFullHeight", false); }, false);
  cache(
      thumbWidth_, [&] { return ReadInteger(kConfig, "ThumbWidth", 320); }, 320);
  cache(
      thumbHeight_, [&] { return ReadInteger(kConfig, "ThumbHeight", 240); }, 240);
  cache(
      thumbImageType_, [&] { return ReadString(kConfig, "ThumbImageType", "jpg"); },
      std::string("jpg"));
  defaultSaveDirectory_ = ComputeDefaultSaveDirectory();
  cache(
      saveSourceImage_, [&] { return ReadBool(kConfig, "SaveSourceImage", false); }, false);
  cache(
      autoName_, [&] { return ReadString(kConfig, "AutoName", "md5"); }, std::string("md5"));
  cache(
      language_, [&] { return ReadString(kConfig, "Language", "de"); }, std::string("de"));
  cache(
      showScrollBars_, [&] { return ReadBool(kConfig, "ShowScrollBars", false); }, false);
  cache(
      loglevel_, [&] { return ReadInteger(kConfig, "Loglevel", 5); }, 5);
}

// ---- generic operations ----------------------------------------------------

int Settings::ReadInteger(const std::string& section, const std::string& key, int defaultValue) {
  const auto value = store_.read(section, key);
  if (!value) return defaultValue;
  switch (value->kind) {
    case ValueKind::Sz:
      return ParseDecimal(value->text).value_or(defaultValue);
    case ValueKind::DWord:
      if (value->damaged) Fail(kGetError, key);
      return value->dword;
    case ValueKind::Binary:
      if (value->damaged || value->bytes.size() > sizeof(std::int32_t)) Fail(kGetError, key);
      Fail(kTypeError, key);
    default:
      Fail(kTypeError, key);
  }
}

void Settings::WriteInteger(const std::string& section, const std::string& key, int value) {
  store_.update(section, key, [value](const std::optional<StoredValue>& current) {
    // A value kept as text stays text.
    if (current && current->kind == ValueKind::Sz) return StoredValue::Text(std::to_string(value));
    return StoredValue::Integer(value);
  });
}

std::string Settings::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) {
  const auto value = store_.read(section, key);
  if (!value) return defaultValue;
  switch (value->kind) {
    case ValueKind::Sz:
    case ValueKind::ExpandSz:
      return value->text;
    case ValueKind::Binary:
      if (value->damaged) Fail(kGetError, key);
      if (value->bytes.empty()) return {};
      Fail(kTypeError, key);
    case ValueKind::Unknown:
      if (value->emptyPayload) return {};
      Fail(kTypeError, key);
    default:
      Fail(kTypeError, key);
  }
}

void Settings::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
  store_.write(section, key, StoredValue::Text(value));
}

bool Settings::ReadBool(const std::string& section, const std::string& key, bool defaultValue) {
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void Settings::WriteBool(const std::string& section, const std::string& key, bool value) {
  store_.write(section, key, StoredValue::Text(value ? "1" : "0"));
}

double Settings::ReadFloat(const std::string& section, const std::string& key,
                           double defaultValue) {
  const auto value = store_.read(section, key);
  if (!value) return defaultValue;
  if (value->kind == ValueKind::Binary) {
    if (value->damaged || value->bytes.size() > sizeof(double)) Fail(kGetError, key);
    if (value->bytes.size() == sizeof(double)) {
      // Stored little-endian, as the machine keeps doubles.
      double result;
      std::memcpy(&result, value->bytes.data(), sizeof result);
      return result;
    }
  }
  Fail(kTypeError, key);
}

void Settings::WriteFloat(const std::string& section, const std::string& key, double value) {
  std::vector<std::uint8_t> bytes(sizeof value);
  std::memcpy(bytes.data(), &value, sizeof value);
  store_.write(section, key, StoredValue::Bytes(std::move(bytes)));
}

// ---- per-key operations ----------------------------------------------------

int Settings::positiveInteger(const char* key, int defaultValue, int& cache) {
  cache = ReadInteger(kConfig, key, defaultValue);
  return cache > 0 ? cache : defaultValue;
}

void Settings::setPositiveInteger(const char* key, int value, int& cache) {
  if (value <= 0 || value == cache) return;
  cache = value;
  WriteInteger(kConfig, key, value);
}

void Settings::setText(const char* key, const std::string& value, std::string& cache) {
  if (value == cache) return;
  cache = value;
  WriteString(kConfig, key, value);
}

void Settings::setBool(const char* key, bool value, bool& cache) {
  if (value == cache) return;
  cache = value;
  WriteBool(kConfig, key, value);
}

int Settings::GetBrowserWidth() { return positiveInteger("BrowserWidth", 800, browserWidth_); }
void Settings::SetBrowserWidth(int v) { setPositiveInteger("BrowserWidth", v, browserWidth_); }
int Settings::GetBrowserHeight() { return positiveInteger("BrowserHeight", 600, browserHeight_); }
void Settings::SetBrowserHeight(int v) { setPositiveInteger("BrowserHeight", v, browserHeight_); }
int Settings::GetThumbWidth() { return positiveInteger("ThumbWidth", 320, thumbWidth_); }
void Settings::SetThumbWidth(int v) { setPositiveInteger("ThumbWidth", v, thumbWidth_); }
int Settings::GetThumbHeight() { return positiveInteger("ThumbHeight", 240, thumbHeight_); }
void Settings::SetThumbHeight(int v) { setPositiveInteger("ThumbHeight", v, thumbHeight_); }
int Settings::GetLoglevel() { return positiveInteger("Loglevel", 5, loglevel_); }

int Settings::GetHttpPort() {
  const int port = positiveInteger("HttpPort", 80, httpPort_);
  return port <= 65535 ? port : 80;
}

int Settings::GetPageMemoryLimit() {
  return positiveInteger("PageMemoryLimit", 2048, pageMemoryLimit_);
}

void Settings::SetHttpPort(int v) {
  if (v > 65535) return;
  setPositiveInteger("HttpPort", v, httpPort_);
}

std::string Settings::GetBrowserImageType() {
  return browserImageType_ = ReadString(kConfig, "BrowserImageType", "jpg");
}
void Settings::SetBrowserImageType(const std::string& v) {
  setText("BrowserImageType", v, browserImageType_);
}
std::string Settings::GetThumbImageType() {
  return thumbImageType_ = ReadString(kConfig, "ThumbImageType", "jpg");
}
void Settings::SetThumbImageType(const std::string& v) {
  setText("ThumbImageType", v, thumbImageType_);
}

namespace {
// Keeps the index this instance found last when the text matches no row.
int MatchImageType(const std::string& text, int& cachedIndex) {
  for (std::size_t i = 0; i < kImageTypes.size(); ++i) {
    if (text == kImageTypes[i]) cachedIndex = static_cast<int>(i);
  }
  return cachedIndex;
}
}  // namespace

int Settings::GetBrowserImageTypeIndex() {
  return MatchImageType(GetBrowserImageType(), browserImageTypeIndex_);
}
int Settings::GetThumbImageTypeIndex() {
  return MatchImageType(GetThumbImageType(), thumbImageTypeIndex_);
}

bool Settings::GetBrowserFullHeight() {
  return browserFullHeight_ = ReadBool(kConfig, "BrowserFullHeight", false);
}
void Settings::SetBrowserFullHeight(bool v) { setBool("BrowserFullHeight", v, browserFullHeight_); }

std::string Settings::GetFilterName() {
  return filterName_ = ReadString(kConfig, "FilterName", "Triangle");
}
void Settings::SetFilterName(const std::string& v) { setText("FilterName", v, filterName_); }

double Settings::GetFilterWidth() { return filterWidth_ = ReadFloat(kConfig, "FilterWidth", 1.0); }
void Settings::SetFilterWidth(double v) {
  if (v == filterWidth_) return;
  filterWidth_ = v;
  WriteFloat(kConfig, "FilterWidth", v);
}

bool Settings::GetFilterNormalize() {
  filterNormalize_ = ReadInteger(kConfig, "FilterNormalize", 1) != 0;
  return *filterNormalize_;
}
void Settings::SetFilterNormalize(bool v) {
  if (v == filterNormalize_) return;
  filterNormalize_ = v;
  WriteInteger(kConfig, "FilterNormalize", v ? 1 : 0);
}

std::string Settings::GetSaveDirectory() {
  if (saveDirectoryOverride_) return *saveDirectoryOverride_;
  return saveDirectory_ = ReadString(kConfig, "SaveDirectory", defaultSaveDirectory_);
}
void Settings::SetSaveDirectory(const std::string& v) {
  setText("SaveDirectory", v, saveDirectory_);
}

bool Settings::GetSaveSourceImage() {
  return saveSourceImage_ = ReadBool(kConfig, "SaveSourceImage", false);
}
void Settings::SetSaveSourceImage(bool v) { setBool("SaveSourceImage", v, saveSourceImage_); }

std::string Settings::GetAutoName() { return autoName_ = ReadString(kConfig, "AutoName", "md5"); }
void Settings::SetAutoName(const std::string& v) { setText("AutoName", v, autoName_); }

std::string Settings::GetLanguage() { return language_ = ReadString(kConfig, "Language", "de"); }
void Settings::SetLanguage(const std::string& v) { setText("Language", v, language_); }

int Settings::GetLanguageId() {
  const std::string language = GetLanguage();
  for (const auto& row : kLanguages) {
    if (language == row.key) languageId_ = row.id;
  }
  return languageId_;
}

bool Settings::GetShowScrollBars() {
  return showScrollBars_ = ReadBool(kConfig, "ShowScrollBars", false);
}
void Settings::SetShowScrollBars(bool v) { setBool("ShowScrollBars", v, showScrollBars_); }

}  // namespace vistrel

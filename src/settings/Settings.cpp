#include "settings/Settings.h"

#include <glib.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "base/NumberFormat.h"
#include "settings/KeyFileDocument.h"
#include "settings/OptionTables.h"
#include "settings/ReadValue.h"
#include "settings/UserNumbers.h"

namespace vistrel {

namespace {

constexpr const char* kConfig = "Config";
constexpr int kDefaultHttpPort = 8080;
// A damaged value may be a whole file's worth of text; the log line is not.
constexpr std::size_t kStoredTextShown = 120;

std::string DamageId(const std::string& section, const std::string& key) {
  std::string id = section + "\n" + key;
  for (char& c : id) c = g_ascii_tolower(c);
  return id;
}

std::string Shown(const std::string& stored) {
  std::string text = EscapeKeyFileValue(stored);
  if (text.size() <= kStoredTextShown) return text;
  // Cut at a character boundary, so the log line stays UTF-8.
  std::size_t at = kStoredTextShown;
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return text.substr(0, at) + "...";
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
    : Settings(std::make_shared<KeyFileStore>(KeyFilePathForRegistryKey(baseKey), baseKey)) {}

Settings::Settings(std::shared_ptr<KeyFileStore> store) : store_(std::move(store)) {
  // Opening the key creates it when missing; like the registry's open, a
  // failure here is not reported: reads then give defaults and a write
  // reports the folder that cannot be made.
  store_->createFolder();
  ReadAtConstruction();
  reporting_ = true;
}

void Settings::ReadAtConstruction() {
  browserWidth_ = ReadInteger(kConfig, "BrowserWidth", 800);
  browserHeight_ = ReadInteger(kConfig, "BrowserHeight", 600);
  browserImageType_ = ReadString(kConfig, "BrowserImageType", "jpg");
  browserFullHeight_ = ReadBool(kConfig, "BrowserFullHeight", false);
  thumbWidth_ = ReadInteger(kConfig, "ThumbWidth", 320);
  thumbHeight_ = ReadInteger(kConfig, "ThumbHeight", 240);
  thumbImageType_ = ReadString(kConfig, "ThumbImageType", "jpg");
  defaultSaveDirectory_ = ComputeDefaultSaveDirectory();
  saveSourceImage_ = ReadBool(kConfig, "SaveSourceImage", false);
  autoName_ = ReadString(kConfig, "AutoName", "md5");
  language_ = ReadString(kConfig, "Language", "de");
  showScrollBars_ = ReadBool(kConfig, "ShowScrollBars", false);
  loglevel_ = ReadInteger(kConfig, "Loglevel", 5);
  loadTimeout_ = ReadInteger(kConfig, "LoadTimeout", 30);
}

void Settings::Damaged(const std::string& section, const std::string& key,
                       const std::string& stored, const std::string& defaultText) {
  const std::string id = DamageId(section, key);
  damaged_.insert(id);
  if (!reporting_) return;
  store_->warnOnce("value\n" + id, "Settings: [" + section + "] " + key + "=" + Shown(stored) +
                                       " cannot be read; the default " + defaultText + " is used");
}

void Settings::Readable(const std::string& section, const std::string& key) {
  if (!damaged_.empty()) damaged_.erase(DamageId(section, key));
}

bool Settings::IsDamaged(const char* key) const {
  return !damaged_.empty() && damaged_.count(DamageId(kConfig, key)) > 0;
}

// ---- generic operations ----------------------------------------------------

int Settings::ReadInteger(const std::string& section, const std::string& key, int defaultValue) {
  const auto stored = store_->readText(section, key, reporting_);
  if (!stored) {
    Readable(section, key);
    return defaultValue;
  }
  if (const auto value = ReadAsInteger(ParseStoredValue(*stored))) {
    Readable(section, key);
    return *value;
  }
  Damaged(section, key, *stored, std::to_string(defaultValue));
  return defaultValue;
}

void Settings::WriteInteger(const std::string& section, const std::string& key, int value) {
  store_->update(section, key, [value](const std::optional<StoredValue>& current) {
    // A value kept as text stays text.
    if (current && current->kind == ValueKind::Sz) return StoredValue::Text(std::to_string(value));
    return StoredValue::Integer(value);
  });
}

std::string Settings::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) {
  const auto stored = store_->readText(section, key, reporting_);
  if (!stored) {
    Readable(section, key);
    return defaultValue;
  }
  if (auto value = ReadAsText(ParseStoredValue(*stored))) {
    Readable(section, key);
    return std::move(*value);
  }
  Damaged(section, key, *stored, "\"" + defaultValue + "\"");
  return defaultValue;
}

void Settings::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
  store_->write(section, key, StoredValue::Text(value));
}

bool Settings::ReadBool(const std::string& section, const std::string& key, bool defaultValue) {
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void Settings::WriteBool(const std::string& section, const std::string& key, bool value) {
  store_->write(section, key, StoredValue::Text(value ? "1" : "0"));
}

double Settings::ReadFloat(const std::string& section, const std::string& key,
                           double defaultValue) {
  const auto stored = store_->readText(section, key, reporting_);
  if (!stored) {
    Readable(section, key);
    return defaultValue;
  }
  if (const auto value = ReadAsFloat(ParseStoredValue(*stored), LocaleDecimalSeparator())) {
    Readable(section, key);
    return *value;
  }
  Damaged(section, key, *stored, FormatGeneral(defaultValue));
  return defaultValue;
}

void Settings::WriteFloat(const std::string& section, const std::string& key, double value) {
  std::vector<std::uint8_t> bytes(sizeof value);
  std::memcpy(bytes.data(), &value, sizeof value);
  store_->write(section, key, StoredValue::Bytes(std::move(bytes)));
}

// ---- per-key operations ----------------------------------------------------

int Settings::positiveInteger(const char* key, int defaultValue, int& cache) {
  cache = ReadInteger(kConfig, key, defaultValue);
  return cache > 0 ? cache : defaultValue;
}

void Settings::setPositiveInteger(const char* key, int value, int& cache) {
  if (value <= 0 || (value == cache && !IsDamaged(key))) return;
  cache = value;
  WriteInteger(kConfig, key, value);
}

void Settings::setText(const char* key, const std::string& value, std::string& cache) {
  if (value == cache && !IsDamaged(key)) return;
  cache = value;
  WriteString(kConfig, key, value);
}

void Settings::setBool(const char* key, bool value, bool& cache) {
  if (value == cache && !IsDamaged(key)) return;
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
  const int port = positiveInteger("HttpPort", kDefaultHttpPort, httpPort_);
  if (port <= 65535) return port;
  Damaged(kConfig, "HttpPort", store_->readText(kConfig, "HttpPort").value_or(""),
          std::to_string(kDefaultHttpPort));
  return kDefaultHttpPort;
}

int Settings::GetPageMemoryLimit() {
  return positiveInteger("PageMemoryLimit", 2048, pageMemoryLimit_);
}

int Settings::GetQueueInterval() { return positiveInteger("QueueInterval", 1000, queueInterval_); }
void Settings::SetQueueInterval(int v) { setPositiveInteger("QueueInterval", v, queueInterval_); }
int Settings::GetReadyInterval() { return positiveInteger("ReadyInterval", 500, readyInterval_); }
void Settings::SetReadyInterval(int v) { setPositiveInteger("ReadyInterval", v, readyInterval_); }

int Settings::GetRequestPause() {
  requestPause_ = ReadInteger(kConfig, "RequestPause", 500);
  return requestPause_ >= 0 ? requestPause_ : 500;
}

void Settings::SetRequestPause(int v) {
  if (v < 0 || v == requestPause_) return;
  requestPause_ = v;
  WriteInteger(kConfig, "RequestPause", v);
}

void Settings::SetHttpPort(int v) {
  if (v > 65535) return;
  setPositiveInteger("HttpPort", v, httpPort_);
}

// 0 is a value here (no limit), so only a negative one gives the default.
int Settings::GetLoadTimeout() {
  loadTimeout_ = ReadInteger(kConfig, "LoadTimeout", 30);
  return loadTimeout_ >= 0 ? loadTimeout_ : 30;
}

void Settings::SetLoadTimeout(int v) {
  if (v < 0 || (v == loadTimeout_ && !IsDamaged("LoadTimeout"))) return;
  loadTimeout_ = v;
  WriteInteger(kConfig, "LoadTimeout", v);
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
  if (v == filterWidth_ && !IsDamaged("FilterWidth")) return;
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

bool Settings::GetScrollPass() {
  scrollPass_ = ReadInteger(kConfig, "ScrollPass", 1) != 0;
  return *scrollPass_;
}

void Settings::SetScrollPass(bool v) {
  if (v == scrollPass_) return;
  scrollPass_ = v;
  WriteInteger(kConfig, "ScrollPass", v ? 1 : 0);
}

}  // namespace vistrel

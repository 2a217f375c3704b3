/*
 * Reads and writes settings through a KeyFileStore and falls back to a default when a value is
 * missing or unreadable. A named getter hands its SettingId to the reader for its kind, which
 * looks up the row, calls the generic Read function for section Config and notes the result in
 * last_. The Read functions also keep damaged_ up to date. Setters consult both to decide whether
 * to write, so the constructor has to read every setting before any setter runs.
 */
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
// A damaged value may be a whole file's worth of text; the log line is not.
constexpr std::size_t kStoredTextShown = 120;

// The newline keeps section and key apart, and lower case lets ASCII spellings that differ only in
// case share one mark: "HTTPPORT" and "HttpPort" both end in "httpport".
std::string DamageId(const std::string& section, const std::string& key) {
  std::string id = section + "\n" + key;
  for (char& c : id) c = g_ascii_tolower(c);
  return id;
}

// Escapes before measuring, so the limit counts the bytes that are logged. If a two-byte character
// fills bytes 119 and 120, the cut moves back from 120 to 119 and drops the character whole.
std::string Shown(const std::string& stored) {
  std::string text = EscapeKeyFileValue(stored);
  if (text.size() <= kStoredTextShown) return text;
  // Cut at a character boundary, so the log line stays UTF-8.
  std::size_t at = kStoredTextShown;
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return text.substr(0, at) + "...";
}

// Ends in a slash in every case, since ComputeDefaultSaveDirectory appends to it directly; a
// program in the root folder gives "/" and not "//".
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
  // When thumbs/ does not exist yet, its parent is tested instead, since that is where it would
  // have to be created. Nothing is created here, and the fallback path is returned without a test
  // of its own.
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

// Calls the readers for their effect on last_ and damaged_; the returned values are dropped. A
// fresh last_ entry holds an int, so without this pass the std::get in setText or setDecimal would
// throw std::bad_variant_access.
void Settings::ReadAtConstruction() {
  // Comes before the loop because the SaveDirectory row takes its default from this member.
  defaultSaveDirectory_ = ComputeDefaultSaveDirectory();
  for (const Setting& row : kSettings) {
    switch (row.kind) {
      case SettingKind::Integer:
        integer(row.id);
        break;
      case SettingKind::DwordFlag:
      case SettingKind::TextFlag:
        flag(row.id);
        break;
      case SettingKind::Text:
        text(row.id);
        break;
      case SettingKind::Decimal:
        decimal(row.id);
        break;
    }
  }
}

void Settings::Damaged(const std::string& section, const std::string& key,
                       const std::string& stored, const std::string& defaultText) {
  const std::string id = DamageId(section, key);
  // Marked even while reporting_ is off, so a setter called straight after construction already
  // knows that the stored value needs replacing.
  damaged_.insert(id);
  if (!reporting_) return;
  store_->warnOnce("value\n" + id, "Settings: [" + section + "] " + key + "=" + Shown(stored) +
                                       " cannot be read; the default " + defaultText + " is used");
}

// Drops the mark once a value reads well or its key is gone, for example after the file was
// corrected by hand. The empty test spares building an id when nothing is marked.
void Settings::Readable(const std::string& section, const std::string& key) {
  if (!damaged_.empty()) damaged_.erase(DamageId(section, key));
}

bool Settings::IsDamaged(std::string_view key) const {
  return !damaged_.empty() && damaged_.count(DamageId(kConfig, std::string(key))) > 0;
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
  // Reached when text such as "abc" is stored where a number is wanted. The file itself is left as
  // it is.
  Damaged(section, key, *stored, std::to_string(defaultValue));
  return defaultValue;
}

void Settings::WriteInteger(const std::string& section, const std::string& key, int value) {
  // The kind to write depends on what is stored now, so it is chosen in the callback that receives
  // the current value. A key not yet set becomes a dword.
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
  // Any integer but 0 is true, from a dword or from text, so one reader serves both flag kinds.
  // Text such as "yes" is no integer and gives the default.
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
  // Keeps all eight bytes in memory order, the layout ReadAsFloat copies back, so a finite value
  // such as 0.1 returns as the same double, with no rounding through text.
  std::vector<std::uint8_t> bytes(sizeof value);
  std::memcpy(bytes.data(), &value, sizeof value);
  store_->write(section, key, StoredValue::Bytes(std::move(bytes)));
}

// ---- per-setting operations ------------------------------------------------

int Settings::integer(SettingId id) {
  const Setting& row = SettingOf(id);
  const std::string key(row.key);
  const int value = ReadInteger(kConfig, key, row.number);
  // Holds the number as stored, before the range checks. With 0 stored for BrowserWidth the getter
  // answers 800 but last_ keeps 0, so SetBrowserWidth(800) sees a difference and replaces the 0.
  last(id) = value;
  if (value < row.min) return row.number;
  if (value > row.max) {
    // ReadInteger has just cleared the mark, since 70000 is a readable integer; for HttpPort,
    // whose maximum is 65535, it is set again here and 8080 returned. The value_or covers a key
    // that disappeared between the two reads.
    Damaged(kConfig, key, store_->readText(kConfig, key, reporting_).value_or(""),
            std::to_string(row.number));
    return row.number;
  }
  return value;
}

void Settings::setInteger(SettingId id, int value) {
  const Setting& row = SettingOf(id);
  // Comes first, so a refused value changes neither last_ nor the store: SetHttpPort(0) has no
  // effect.
  if (value < row.min || value > row.max) return;
  // Compares with what this instance saw last and does not look in the store. A damaged value that
  // read as its default would compare equal, so the mark forces the write; it stays until a later
  // read clears it.
  if (value == std::get<int>(last(id)) && !IsDamaged(row.key)) return;
  last(id) = value;
  WriteInteger(kConfig, std::string(row.key), value);
}

bool Settings::flag(SettingId id) {
  const Setting& row = SettingOf(id);
  const bool on = ReadBool(kConfig, std::string(row.key), row.number != 0);
  // Reduced to 1 or 0 to match the comparison in setFlag. A stored 5 therefore counts as on, and
  // setting the flag to true leaves the 5 in the file.
  last(id) = on ? 1 : 0;
  return on;
}

void Settings::setFlag(SettingId id, bool value) {
  const Setting& row = SettingOf(id);
  if ((value ? 1 : 0) == std::get<int>(last(id)) && !IsDamaged(row.key)) return;
  last(id) = value ? 1 : 0;
  if (row.kind == SettingKind::DwordFlag) {
    WriteInteger(kConfig, std::string(row.key), value ? 1 : 0);
  } else {
    WriteBool(kConfig, std::string(row.key), value);
  }
}

std::string Settings::defaultText(const Setting& row) const {
  if (row.source == DefaultSource::SaveFolder) return defaultSaveDirectory_;
  return std::string(row.text);
}

std::string Settings::text(SettingId id) {
  const Setting& row = SettingOf(id);
  std::string value = ReadString(kConfig, std::string(row.key), defaultText(row));
  // Also keeps a default that came from a missing key. Setting SaveDirectory to that same folder
  // then writes nothing, and the key stays unset.
  last(id) = value;
  return value;
}

void Settings::setText(SettingId id, const std::string& value) {
  const Setting& row = SettingOf(id);
  if (value == std::get<std::string>(last(id)) && !IsDamaged(row.key)) return;
  last(id) = value;
  WriteString(kConfig, std::string(row.key), value);
}

double Settings::decimal(SettingId id) {
  const Setting& row = SettingOf(id);
  const double value = ReadFloat(kConfig, std::string(row.key), row.decimal);
  last(id) = value;
  return value;
}

void Settings::setDecimal(SettingId id, double value) {
  const Setting& row = SettingOf(id);
  // Exact comparison suffices, because last_ holds the very double that was read or written.
  if (value == std::get<double>(last(id)) && !IsDamaged(row.key)) return;
  last(id) = value;
  WriteFloat(kConfig, std::string(row.key), value);
}

// ---- the getters and setters -----------------------------------------------

int Settings::GetBrowserWidth() { return integer(SettingId::BrowserWidth); }
void Settings::SetBrowserWidth(int v) { setInteger(SettingId::BrowserWidth, v); }
int Settings::GetBrowserHeight() { return integer(SettingId::BrowserHeight); }
void Settings::SetBrowserHeight(int v) { setInteger(SettingId::BrowserHeight, v); }
int Settings::GetThumbWidth() { return integer(SettingId::ThumbWidth); }
void Settings::SetThumbWidth(int v) { setInteger(SettingId::ThumbWidth, v); }
int Settings::GetThumbHeight() { return integer(SettingId::ThumbHeight); }
void Settings::SetThumbHeight(int v) { setInteger(SettingId::ThumbHeight, v); }
int Settings::GetLoglevel() { return integer(SettingId::Loglevel); }
int Settings::GetHttpPort() { return integer(SettingId::HttpPort); }
void Settings::SetHttpPort(int v) { setInteger(SettingId::HttpPort, v); }
int Settings::GetPageMemoryLimit() { return integer(SettingId::PageMemoryLimit); }
std::string Settings::GetBindAddress() { return text(SettingId::BindAddress); }
std::string Settings::GetServiceToken() { return text(SettingId::ServiceToken); }
bool Settings::GetBlockPrivateAddresses() { return flag(SettingId::BlockPrivateAddresses); }
bool Settings::GetServiceSaveFiles() { return flag(SettingId::ServiceSaveFiles); }
int Settings::GetCacheSeconds() { return integer(SettingId::CacheSeconds); }
int Settings::GetCacheMegabytes() { return integer(SettingId::CacheMegabytes); }
int Settings::GetDrainSeconds() { return integer(SettingId::DrainSeconds); }
int Settings::GetLoadTimeout() { return integer(SettingId::LoadTimeout); }
void Settings::SetLoadTimeout(int v) { setInteger(SettingId::LoadTimeout, v); }
int Settings::GetHttpWaitRounds() { return integer(SettingId::HttpWaitRounds); }
int Settings::GetQueueInterval() { return integer(SettingId::QueueInterval); }
void Settings::SetQueueInterval(int v) { setInteger(SettingId::QueueInterval, v); }
int Settings::GetReadyInterval() { return integer(SettingId::ReadyInterval); }
void Settings::SetReadyInterval(int v) { setInteger(SettingId::ReadyInterval, v); }
int Settings::GetRequestPause() { return integer(SettingId::RequestPause); }
void Settings::SetRequestPause(int v) { setInteger(SettingId::RequestPause, v); }
bool Settings::GetAcceleratedCompositing() { return flag(SettingId::AcceleratedCompositing); }
int Settings::GetServiceViews() { return integer(SettingId::ServiceViews); }
void Settings::SetServiceViews(int v) { setInteger(SettingId::ServiceViews, v); }

bool Settings::GetBrowserFullHeight() { return flag(SettingId::BrowserFullHeight); }
void Settings::SetBrowserFullHeight(bool v) { setFlag(SettingId::BrowserFullHeight, v); }
bool Settings::GetScrollPass() { return flag(SettingId::ScrollPass); }
void Settings::SetScrollPass(bool v) { setFlag(SettingId::ScrollPass, v); }
bool Settings::GetFilterNormalize() { return flag(SettingId::FilterNormalize); }
void Settings::SetFilterNormalize(bool v) { setFlag(SettingId::FilterNormalize, v); }
bool Settings::GetSaveSourceImage() { return flag(SettingId::SaveSourceImage); }
void Settings::SetSaveSourceImage(bool v) { setFlag(SettingId::SaveSourceImage, v); }
bool Settings::GetShowScrollBars() { return flag(SettingId::ShowScrollBars); }
void Settings::SetShowScrollBars(bool v) { setFlag(SettingId::ShowScrollBars, v); }

std::string Settings::GetBrowserImageType() { return text(SettingId::BrowserImageType); }
void Settings::SetBrowserImageType(const std::string& v) {
  setText(SettingId::BrowserImageType, v);
}
std::string Settings::GetThumbImageType() { return text(SettingId::ThumbImageType); }
void Settings::SetThumbImageType(const std::string& v) { setText(SettingId::ThumbImageType, v); }
std::string Settings::GetFilterName() { return text(SettingId::FilterName); }
void Settings::SetFilterName(const std::string& v) { setText(SettingId::FilterName, v); }
std::string Settings::GetAutoName() { return text(SettingId::AutoName); }
void Settings::SetAutoName(const std::string& v) { setText(SettingId::AutoName, v); }
std::string Settings::GetLanguage() { return text(SettingId::Language); }
void Settings::SetLanguage(const std::string& v) { setText(SettingId::Language, v); }

// The override is answered before the store is read, so last_ keeps the stored folder.
// SetSaveDirectory still writes to the store, but this instance goes on answering the override.
std::string Settings::GetSaveDirectory() {
  if (saveDirectoryOverride_) return *saveDirectoryOverride_;
  return text(SettingId::SaveDirectory);
}
void Settings::SetSaveDirectory(const std::string& v) { setText(SettingId::SaveDirectory, v); }

double Settings::GetFilterWidth() { return decimal(SettingId::FilterWidth); }
void Settings::SetFilterWidth(double v) { setDecimal(SettingId::FilterWidth, v); }

namespace {
// Keeps the index this instance found last when the text matches no row.
int MatchImageType(const std::string& text, int& cachedIndex) {
  for (std::size_t i = 0; i < kImageTypes.size(); ++i) {
    // No early exit, so with equal entries the last one would win. The comparison is exact, upper
    // and lower case included.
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

int Settings::GetLanguageId() {
  const std::string language = GetLanguage();
  for (const auto& row : kLanguages) {
    // An unknown language leaves languageId_ at the id matched before, or at 0 if none has matched
    // since construction.
    if (language == row.key) languageId_ = row.id;
  }
  return languageId_;
}

}  // namespace vistrel

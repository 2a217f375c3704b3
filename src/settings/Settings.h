#pragma once

#include <array>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

#include "settings/KeyFileStore.h"
#include "settings/SettingsTable.h"

namespace vistrel {

inline constexpr const char* kRegistryKey = "Software\\Quentara Ltd.\\Vistrel";

// The settings store: the user's settings in section Config and the window
// state in section State. Each setting's key, kind, default and range are its
// row in kSettings. Every getter reads the store anew, so instances see each
// other's writes at once. Setters skip a value equal to the one this instance
// last read or wrote, and an integer outside the row's range.
//
// A value that cannot be read as its kind (a damaged hand edit, a kind that
// does not fit) reads as the default, and the store logs it once per run at
// level 1 with the key and the stored text: one bad value must not stop the
// log, the captures or the service. The per-key setters then write the next
// value even when it equals the default, so saving the Options dialog leaves
// a clean value behind.
class Settings {
 public:
  // A store of its own over the key file for baseKey.
  explicit Settings(const std::string& baseKey = kRegistryKey);
  // Shares the store, and with it the parsed file and the reports, with
  // the Settings objects that hold it too.
  explicit Settings(std::shared_ptr<KeyFileStore> store);

  int GetBrowserWidth();
  void SetBrowserWidth(int value);
  int GetBrowserHeight();
  void SetBrowserHeight(int value);
  std::string GetBrowserImageType();
  int GetBrowserImageTypeIndex();
  void SetBrowserImageType(const std::string& value);
  bool GetBrowserFullHeight();
  void SetBrowserFullHeight(bool value);
  int GetThumbWidth();
  void SetThumbWidth(int value);
  int GetThumbHeight();
  void SetThumbHeight(int value);
  std::string GetThumbImageType();
  int GetThumbImageTypeIndex();
  void SetThumbImageType(const std::string& value);
  std::string GetFilterName();
  void SetFilterName(const std::string& value);
  double GetFilterWidth();
  void SetFilterWidth(double value);
  // Whether each resampling list's weights are divided by their sum, so a
  // flat colour stays flat.
  bool GetFilterNormalize();
  void SetFilterNormalize(bool value);
  std::string GetSaveDirectory();
  void SetSaveDirectory(const std::string& value);
  // For this instance only, and without touching the store: GetSaveDirectory
  // answers folder from now on, as a one-shot capture's --output asks.
  void OverrideSaveDirectory(const std::string& folder) { saveDirectoryOverride_ = folder; }
  bool GetSaveSourceImage();
  void SetSaveSourceImage(bool value);
  std::string GetAutoName();
  void SetAutoName(const std::string& value);
  std::string GetLanguage();
  int GetLanguageId();
  void SetLanguage(const std::string& value);
  bool GetShowScrollBars();
  void SetShowScrollBars(bool value);
  // Whether a full-height capture first scrolls through the page, so that
  // what the page loads only once it is seen is there.
  bool GetScrollPass();
  void SetScrollPass(bool value);
  int GetLoglevel();
  // The port of the HTTP service: a port below 1024 needs privileges an
  // ordinary user does not have.
  int GetHttpPort();
  void SetHttpPort(int value);
  // The memory a page's process may take, in MB.
  int GetPageMemoryLimit();
  // Seconds a page may go on loading before it is stopped; 0: no limit.
  int GetLoadTimeout();
  void SetLoadTimeout(int value);
  // Length of each of the HTTP service's two waits, in rounds of 100 ms.
  int GetHttpWaitRounds();
  // Pacing in ms: the queue timer's and the ready-state timer's intervals,
  // and a snapshot request's pause before it clears the busy flag (0 allowed).
  int GetQueueInterval();
  void SetQueueInterval(int value);
  int GetReadyInterval();
  void SetReadyInterval(int value);
  int GetRequestPause();
  void SetRequestPause(int value);
  // The engine's accelerated compositing on the command line's views.
  bool GetAcceleratedCompositing();
  // Views of the HTTP service's own; 0 serves requests through the window's
  // browser.
  int GetServiceViews();
  void SetServiceViews(int value);
  // The numeric address the HTTP service listens on; empty: every address.
  std::string GetBindAddress();
  // The token a service request must carry; empty: none is asked for.
  std::string GetServiceToken();
  // Whether the service refuses to fetch loopback, private and other
  // internal addresses for its callers.
  bool GetBlockPrivateAddresses();
  // Whether captures made for the service write their files; without, its
  // answers come from memory alone.
  bool GetServiceSaveFiles();
  // How long the service answers the same address from memory, in seconds
  // (0: never), and how much it keeps, in MB.
  int GetCacheSeconds();
  int GetCacheMegabytes();
  // Seconds the service answers the requests it holds after SIGTERM before
  // the program closes.
  int GetDrainSeconds();

  const std::string& DefaultSaveDirectory() const { return defaultSaveDirectory_; }

  // Generic access to any section; no caches, no checks beyond reading a
  // damaged value as the default.
  int ReadInteger(const std::string& section, const std::string& key, int defaultValue);
  void WriteInteger(const std::string& section, const std::string& key, int value);
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& defaultValue);
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  bool ReadBool(const std::string& section, const std::string& key, bool defaultValue);
  void WriteBool(const std::string& section, const std::string& key, bool value);
  double ReadFloat(const std::string& section, const std::string& key, double defaultValue);
  void WriteFloat(const std::string& section, const std::string& key, double value);

  const std::string& FilePath() const { return store_->filePath(); }
  const std::shared_ptr<KeyFileStore>& store() const { return store_; }

 private:
  void ReadAtConstruction();
  // What a damaged value costs: the report, and a setter that writes.
  void Damaged(const std::string& section, const std::string& key, const std::string& stored,
               const std::string& defaultText);
  void Readable(const std::string& section, const std::string& key);
  bool IsDamaged(std::string_view key) const;

  // Read and write one setting of section Config by its row.
  int integer(SettingId id);
  void setInteger(SettingId id, int value);
  bool flag(SettingId id);
  void setFlag(SettingId id, bool value);
  std::string text(SettingId id);
  void setText(SettingId id, const std::string& value);
  double decimal(SettingId id);
  void setDecimal(SettingId id, double value);
  std::string defaultText(const Setting& row) const;

  // What this instance last read or wrote of a setting: an int for an
  // integer or a flag (1 or 0), a double for a decimal, else the text.
  using LastValue = std::variant<int, double, std::string>;
  LastValue& last(SettingId id) { return last_[static_cast<std::size_t>(id)]; }

  std::shared_ptr<KeyFileStore> store_;
  // Keys whose stored value reads as the default because it is damaged.
  std::set<std::string> damaged_;
  // Off while the constructor fills the caches: a damaged value is
  // reported when it is asked for, by when the log has its view.
  bool reporting_ = false;

  // By SettingId; every one is read when the object is made.
  std::array<LastValue, kSettingCount> last_;
  // The last row of kImageTypes and kLanguages that matched.
  int browserImageTypeIndex_ = 0;
  int thumbImageTypeIndex_ = 0;
  int languageId_ = 0;
  std::string defaultSaveDirectory_;
  std::optional<std::string> saveDirectoryOverride_;
};

// The executable's folder plus "thumbs/"; where that cannot be written, the
// user's pictures folder plus "Vistrel/thumbs/".
std::string ComputeDefaultSaveDirectory();

}  // namespace vistrel

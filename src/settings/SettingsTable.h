#pragma once

#include <array>
#include <climits>
#include <cstddef>
#include <string_view>

namespace vistrel {

// Every setting of section Config, in the order of the README's table.
enum class SettingId {
  BrowserWidth,
  BrowserHeight,
  BrowserFullHeight,
  ScrollPass,
  BrowserImageType,
  ThumbImageType,
  ThumbWidth,
  ThumbHeight,
  FilterName,
  FilterWidth,
  FilterNormalize,
  SaveDirectory,
  SaveSourceImage,
  AutoName,
  Language,
  ShowScrollBars,
  Loglevel,
  HttpPort,
  PageMemoryLimit,
  LoadTimeout,
  HttpWaitRounds,
  QueueInterval,
  ReadyInterval,
  RequestPause,
  AcceleratedCompositing,
  ServiceViews,
  BindAddress,
  ServiceToken,
  BlockPrivateAddresses,
  ServiceSaveFiles,
  CacheSeconds,
  CacheMegabytes,
  DrainSeconds,
  Count
};

inline constexpr std::size_t kSettingCount = static_cast<std::size_t>(SettingId::Count);

// What a setting's getter answers and how its setter writes it.
enum class SettingKind {
  Integer,    // a dword (a value kept as text stays text)
  DwordFlag,  // on or off, written as the dword 1 or 0
  TextFlag,   // on or off, written as the text 1 or 0
  Text,       // text
  Decimal,    // a double, written as its eight bytes
};

// Where the default of a key that is not set comes from.
enum class DefaultSource {
  Row,             // the row's own value
  SaveFolder,      // worked out at start, ComputeDefaultSaveDirectory
  SystemLanguage,  // the system's language decides; the getter answers the row's text
};

struct Setting {
  SettingId id;
  std::string_view key;
  SettingKind kind;
  int number = 0;              // the default of an integer, or of a flag as 1 or 0
  double decimal = 0;          // the default of a decimal
  std::string_view text = {};  // the default of a text
  // A stored integer below min reads as the default; one above max too, and
  // is reported as damaged. The setter ignores a value outside them.
  int min = INT_MIN;
  int max = INT_MAX;
  DefaultSource source = DefaultSource::Row;
};

// The one place of each setting's key, kind, default and range: the
// getters, the Options dialog's spin edits and the README test read it.
inline constexpr std::array<Setting, kSettingCount> kSettings = {{
    {.id = SettingId::BrowserWidth,
     .key = "BrowserWidth",
     .kind = SettingKind::Integer,
     .number = 800,
     .min = 1},
    {.id = SettingId::BrowserHeight,
     .key = "BrowserHeight",
     .kind = SettingKind::Integer,
     .number = 600,
     .min = 1},
    {.id = SettingId::BrowserFullHeight, .key = "BrowserFullHeight", .kind = SettingKind::TextFlag},
    {.id = SettingId::ScrollPass, .key = "ScrollPass", .kind = SettingKind::DwordFlag, .number = 1},
    {.id = SettingId::BrowserImageType,
     .key = "BrowserImageType",
     .kind = SettingKind::Text,
     .text = "jpg"},
    {.id = SettingId::ThumbImageType,
     .key = "ThumbImageType",
     .kind = SettingKind::Text,
     .text = "jpg"},
    {.id = SettingId::ThumbWidth,
     .key = "ThumbWidth",
     .kind = SettingKind::Integer,
     .number = 320,
     .min = 0},
    {.id = SettingId::ThumbHeight,
     .key = "ThumbHeight",
     .kind = SettingKind::Integer,
     .number = 240,
     .min = 0},
    {.id = SettingId::FilterName,
     .key = "FilterName",
     .kind = SettingKind::Text,
     .text = "Triangle"},
    {.id = SettingId::FilterWidth,
     .key = "FilterWidth",
     .kind = SettingKind::Decimal,
     .decimal = 1.0},
    {.id = SettingId::FilterNormalize,
     .key = "FilterNormalize",
     .kind = SettingKind::DwordFlag,
     .number = 1},
    {.id = SettingId::SaveDirectory,
     .key = "SaveDirectory",
     .kind = SettingKind::Text,
     .source = DefaultSource::SaveFolder},
    {.id = SettingId::SaveSourceImage, .key = "SaveSourceImage", .kind = SettingKind::TextFlag},
    {.id = SettingId::AutoName, .key = "AutoName", .kind = SettingKind::Text, .text = "md5"},
    {.id = SettingId::Language,
     .key = "Language",
     .kind = SettingKind::Text,
     .text = "de",
     .source = DefaultSource::SystemLanguage},
    {.id = SettingId::ShowScrollBars, .key = "ShowScrollBars", .kind = SettingKind::TextFlag},
    {.id = SettingId::Loglevel,
     .key = "Loglevel",
     .kind = SettingKind::Integer,
     .number = 5,
     .min = 1},
    {.id = SettingId::HttpPort,
     .key = "HttpPort",
     .kind = SettingKind::Integer,
     .number = 8080,
     .min = 1,
     .max = 65535},
    {.id = SettingId::PageMemoryLimit,
     .key = "PageMemoryLimit",
     .kind = SettingKind::Integer,
     .number = 2048,
     .min = 1},
    {.id = SettingId::LoadTimeout,
     .key = "LoadTimeout",
     .kind = SettingKind::Integer,
     .number = 30,
     .min = 0},
    {.id = SettingId::HttpWaitRounds,
     .key = "HttpWaitRounds",
     .kind = SettingKind::Integer,
     .number = 300,
     .min = 1},
    {.id = SettingId::QueueInterval,
     .key = "QueueInterval",
     .kind = SettingKind::Integer,
     .number = 1000,
     .min = 1},
    {.id = SettingId::ReadyInterval,
     .key = "ReadyInterval",
     .kind = SettingKind::Integer,
     .number = 500,
     .min = 1},
    {.id = SettingId::RequestPause,
     .key = "RequestPause",
     .kind = SettingKind::Integer,
     .number = 500,
     .min = 0},
    {.id = SettingId::AcceleratedCompositing,
     .key = "AcceleratedCompositing",
     .kind = SettingKind::DwordFlag,
     .number = 0},
    {.id = SettingId::ServiceViews,
     .key = "ServiceViews",
     .kind = SettingKind::Integer,
     .number = 0,
     .min = 0,
     .max = 8},
    {.id = SettingId::BindAddress, .key = "BindAddress", .kind = SettingKind::Text},
    {.id = SettingId::ServiceToken, .key = "ServiceToken", .kind = SettingKind::Text},
    {.id = SettingId::BlockPrivateAddresses,
     .key = "BlockPrivateAddresses",
     .kind = SettingKind::DwordFlag},
    {.id = SettingId::ServiceSaveFiles,
     .key = "ServiceSaveFiles",
     .kind = SettingKind::DwordFlag,
     .number = 1},
    {.id = SettingId::CacheSeconds,
     .key = "CacheSeconds",
     .kind = SettingKind::Integer,
     .number = 0,
     .min = 0},
    {.id = SettingId::CacheMegabytes,
     .key = "CacheMegabytes",
     .kind = SettingKind::Integer,
     .number = 64,
     .min = 0},
    {.id = SettingId::DrainSeconds,
     .key = "DrainSeconds",
     .kind = SettingKind::Integer,
     .number = 20,
     .min = 0},
}};

constexpr const Setting& SettingOf(SettingId id) { return kSettings[static_cast<std::size_t>(id)]; }

namespace settings_table_detail {
constexpr bool RowsInIdOrder() {
  for (std::size_t i = 0; i < kSettings.size(); ++i) {
    if (kSettings[i].id != static_cast<SettingId>(i) || kSettings[i].key.empty()) return false;
  }
  return true;
}
}  // namespace settings_table_detail

// A row out of place, or one left out, would give a getter another's key.
static_assert(settings_table_detail::RowsInIdOrder(), "kSettings rows must follow SettingId");

}  // namespace vistrel

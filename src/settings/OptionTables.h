#pragma once

#include <array>
#include <string_view>

namespace vistrel {

// File types of source images and thumbnails; a row's position is its index.
inline constexpr std::array<std::string_view, 5> kImageTypes = {"bmp", "jpg", "png", "gif", "webp"};

// Naming schemes, in the order the Options dialog lists them.
inline constexpr std::array<std::string_view, 3> kAutoNames = {"numbers", "md5", "string"};

struct LanguageRow {
  int id;  // primary language identifier
  std::string_view key;
  std::string_view name;
  bool offered;  // listed in the Options dialog
};

inline constexpr std::array<LanguageRow, 4> kLanguages = {{
    {9, "en", "English", true},
    {7, "de", "Deutsch", true},
    {10, "es", "Espanol", false},
    {4, "cn", "Chinese", false},
}};

}  // namespace vistrel

// Language modules: a key file of string-table texts and window texts that
// anyone may drop beside the executable.

#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "FuzzCheck.h"
#include "app/StringTable.h"

namespace {

bool IsUtf8(const std::string& text) {
  return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto set = vistrel::ResourceSet::Parse(text, "module.ENU");
  if (!set) return 0;
  FUZZ_CHECK(set->Path() == "module.ENU");
  // The texts go straight into widgets, which take nothing but UTF-8.
  for (const auto& [id, string] : set->Strings()) {
    FUZZ_CHECK(id >= 0 && id <= 65535);
    FUZZ_CHECK(set->String(id) == string);
    FUZZ_CHECK(IsUtf8(string));
  }
  // Every group but the string table holds the texts of one window.
  FUZZ_CHECK(set->Form("Strings") == nullptr);
  const std::unique_ptr<GKeyFile, decltype(&g_key_file_free)> file(g_key_file_new(),
                                                                   &g_key_file_free);
  FUZZ_CHECK(
      g_key_file_load_from_data(file.get(), text.data(), text.size(), G_KEY_FILE_NONE, nullptr));
  const std::unique_ptr<gchar*, decltype(&g_strfreev)> groups(
      g_key_file_get_groups(file.get(), nullptr), &g_strfreev);
  for (gchar** group = groups.get(); *group; ++group) {
    if (g_strcmp0(*group, "Strings") == 0) continue;
    const vistrel::FormTexts* texts = set->Form(*group);
    FUZZ_CHECK(texts != nullptr);
    // A widget's name is only compared, never shown.
    for (const auto& [name, string] : *texts) FUZZ_CHECK(IsUtf8(string));
  }
  return 0;
}

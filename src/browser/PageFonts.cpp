#include "browser/PageFonts.h"

#include <glib.h>
#include <webkit2/webkit2.h>

namespace vistrel {

namespace {

struct Alias {
  const char* family;
  const char* prefer;  // comma-free list, first wins
};

// Metric-compatible stand-ins first. A family without one in the
// distribution falls through to its generic family below.
constexpr Alias kAliases[] = {
    {"Arial", "Liberation Sans</family><family>Arimo"},
    {"Helvetica", "Liberation Sans</family><family>Arimo"},
    {"Helvetica Neue", "Liberation Sans</family><family>Arimo"},
    {"Times New Roman", "Liberation Serif</family><family>Tinos"},
    {"Times", "Liberation Serif</family><family>Tinos"},
    {"Courier New", "Liberation Mono</family><family>Cousine"},
    {"Courier", "Liberation Mono</family><family>Cousine"},
    {"Calibri", "Carlito"},
    {"Cambria", "Caladea"},
    {"Georgia", "Gelasio</family><family>Liberation Serif"},
    {"Verdana", "Liberation Sans"},
    {"Tahoma", "Liberation Sans"},
    {"Lucida Grande", "Liberation Sans"},
    {"Segoe UI", "Liberation Sans"},
    {"serif", "Liberation Serif</family><family>Tinos"},
    {"sans-serif", "Liberation Sans</family><family>Arimo"},
    {"monospace", "Liberation Mono</family><family>Cousine"},
};

}  // namespace

std::string PageFontConfig() {
  std::string config =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
      "<fontconfig>\n";
  // Before the system's rules, which put their own favourites in front of
  // the generic families.
  for (const Alias& alias : kAliases) {
    config += "  <alias binding=\"same\"><family>" + std::string(alias.family) +
              "</family><prefer><family>" + alias.prefer + "</family></prefer></alias>\n";
  }
  config += "  <include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n</fontconfig>\n";
  return config;
}

void UsePageFonts(WebKitSettings* settings) {
  webkit_settings_set_default_font_family(settings, "serif");
}

void PreparePageFonts() {
  if (g_getenv("FONTCONFIG_FILE")) return;
  gchar* folder = g_build_filename(g_get_user_cache_dir(), "vistrel", nullptr);
  gchar* file = g_build_filename(folder, "page-fonts.conf", nullptr);
  g_mkdir_with_parents(folder, 0700);
  const std::string config = PageFontConfig();
  // Without the file the pages keep the system's fonts; nothing else fails.
  if (g_file_set_contents(file, config.data(), static_cast<gssize>(config.size()), nullptr)) {
    g_setenv("FONTCONFIG_FILE", file, TRUE);
  }
  g_free(file);
  g_free(folder);
}

}  // namespace vistrel

#include "snapshot/SnapshotNaming.h"

#include <glib.h>

#include <memory>

#include "settings/Settings.h"

namespace vistrel {

std::string MD5Hex(const std::string& text) {
  std::unique_ptr<gchar, decltype(&g_free)> digest(
      g_compute_checksum_for_data(G_CHECKSUM_MD5, reinterpret_cast<const guchar*>(text.data()),
                                  text.size()),
      &g_free);
  return digest.get();
}

std::string UrlToFileName(const std::string& url) {
  static const char* const kRemoved[] = {"http://", "/", "\\", "?", "<", ">", ":", "*", "\"", "'"};
  std::string name = url;
  for (const char* pattern : kRemoved) {
    const std::string p = pattern;
    std::string out;
    out.reserve(name.size());
    std::size_t from = 0;
    for (auto at = name.find(p); at != std::string::npos; at = name.find(p, from)) {
      out.append(name, from, at - from);
      from = at + p.size();
    }
    out.append(name, from, std::string::npos);
    name = std::move(out);
  }
  return name;
}

std::string SnapshotName(Settings& options, const std::string& url) {
  const std::string scheme = options.GetAutoName();
  if (scheme == "md5") return MD5Hex(url);
  if (g_ascii_strcasecmp(scheme.c_str(), "numbers") == 0) {
    const int number = options.ReadInteger("State", "AutoNumber", 1);
    // Written back before anything is drawn: a failed capture uses its number up.
    options.WriteInteger("State", "AutoNumber", number + 1);
    return std::to_string(number);
  }
  return UrlToFileName(url);
}

}  // namespace vistrel

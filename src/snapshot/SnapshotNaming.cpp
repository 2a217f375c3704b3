/*
 * Derives the file names of a capture from the settings and the page's address. SnapshotName picks
 * the name by scheme, FitNameToLimit shortens it to a limit such as FileNameLimit reports, and
 * SourceBasePath keeps the two image files apart. Only the numbering scheme changes stored state.
 */
#include "snapshot/SnapshotNaming.h"

#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "image/SaveByImageType.h"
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

bool NumbersCaptures(Settings& options) {
  const std::string scheme = options.GetAutoName();
  return scheme != "md5" && g_ascii_strcasecmp(scheme.c_str(), "numbers") == 0;
}

std::string SnapshotName(Settings& options, const std::string& url) {
  const std::string scheme = options.GetAutoName();
  if (scheme == "md5") return MD5Hex(url);
  if (NumbersCaptures(options)) {
    const int number = options.ReadInteger("State", "AutoNumber", 1);
    // Written back before anything is drawn: a failed capture uses its number up.
    options.WriteInteger("State", "AutoNumber", number + 1);
    return std::to_string(number);
  }
  return UrlToFileName(url);
}

std::size_t FileNameLimit(const std::string& folder) {
  constexpr std::size_t kCommon = 255;
  const long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : kCommon;
}

std::string FitNameToLimit(const std::string& name, const std::string& url, std::size_t limit) {
  if (name.size() + kLongestNameEnding <= limit) return name;
  const std::string digest = MD5Hex(url);
  // With a limit of 255, room is 255 - (9 + 32) = 214, and 214 + 32 + 9 fills the limit. The inner
  // min stops the unsigned subtraction from wrapping when the limit is below 41.
  const std::size_t room = limit - std::min(limit, kLongestNameEnding + digest.size());
  std::size_t keep = std::min(room, name.size());
  // Never cut a UTF-8 character in two.
  while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  return name.substr(0, keep) + digest;
}

std::string SourceBasePath(const std::string& basePath, int sourceType, int thumbType) {
  // Compares extensions rather than type numbers, because two types that share an extension would
  // still meet on one path.
  if (ImageTypeExtension(sourceType) != ImageTypeExtension(thumbType)) return basePath;
  return basePath + "-full";
}

}  // namespace vistrel

// bench/settings: a settings getter on a large key file, parsed on every
// call (the store before it kept the parsed file) against the cached store,
// and GLib's own key-file parser for scale, in one run.

#include <glib.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "settings/KeyFileDocument.h"
#include "settings/ReadValue.h"
#include "settings/Settings.h"
#include "settings/StoredValue.h"

using namespace vistrel;

namespace {

using Clock = std::chrono::steady_clock;

// The median time of one call in microseconds: runs of `calls` calls each.
double MedianMicroseconds(int runs, int calls, const std::function<void()>& job) {
  std::vector<double> times;
  for (int r = 0; r < runs; ++r) {
    const auto start = Clock::now();
    for (int c = 0; c < calls; ++c) job();
    const std::chrono::duration<double, std::micro> spent = Clock::now() - start;
    times.push_back(spent.count() / calls);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

std::string FileText(const std::string& path) {
  gchar* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr)) return {};
  std::string text(contents, length);
  g_free(contents);
  return text;
}

// The getter as it was: the whole file read and parsed for one value.
int ParsingGetter(const std::string& path) {
  const auto raw = KeyFileDocument(FileText(path)).get("Config", "ThumbWidth");
  if (!raw) return 320;
  return ReadAsInteger(ParseStoredValue(*raw)).value_or(320);
}

int GKeyFileGetter(const std::string& path) {
  GKeyFile* file = g_key_file_new();
  int value = 320;
  if (g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_NONE, nullptr)) {
    gchar* raw = g_key_file_get_value(file, "Config", "ThumbWidth", nullptr);
    if (raw) value = ReadAsInteger(ParseStoredValue(raw)).value_or(320);
    g_free(raw);
  }
  g_key_file_free(file);
  return value;
}

// The settings a user has, then one large group of other values up to size.
std::string LargeKeyFile(std::size_t size) {
  std::string text =
      "[Config]\nBrowserWidth=dword:1024\nThumbWidth=dword:400\nFilterName=sz:Lanczos3\n"
      "FilterWidth=hex:00,00,00,00,00,00,08,40\nLoglevel=dword:3\n\n[State]\n";
  for (int i = 0; text.size() < size; ++i) {
    text += "entry" + std::to_string(i) + "=sz:http://www.example.com/some/page/" +
            std::to_string(i * 7919) + ".html\n";
  }
  return text;
}

}  // namespace

int main() {
  gchar* made = g_dir_make_tmp("vistrel-settings-bench-XXXXXX", nullptr);
  const std::string home = made;
  g_free(made);
  g_setenv("XDG_CONFIG_HOME", home.c_str(), TRUE);

  Settings settings;
  const std::string path = settings.FilePath();
  const std::size_t size = 8u << 20;
  const std::string text = LargeKeyFile(size);
  if (!g_file_set_contents(path.c_str(), text.data(), static_cast<gssize>(text.size()), nullptr)) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return 1;
  }

  int sink = 0;
  const double parsing = MedianMicroseconds(7, 1, [&] { sink += ParsingGetter(path); });
  const double glib = MedianMicroseconds(7, 1, [&] { sink += GKeyFileGetter(path); });
  // The first call parses; the file then stays as it is.
  sink += settings.GetThumbWidth();
  const double cached = MedianMicroseconds(9, 2000, [&] { sink += settings.GetThumbWidth(); });
  // Another program replaces the file: the next read loads and indexes it.
  std::vector<double> afterChange;
  for (int run = 0; run < 5; ++run) {
    std::string changed = text;
    changed.replace(changed.find("dword:1024"), 10, "dword:102" + std::to_string(run));
    g_file_set_contents(path.c_str(), changed.data(), static_cast<gssize>(changed.size()), nullptr);
    const auto start = Clock::now();
    sink += settings.GetThumbWidth();
    afterChange.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  std::sort(afterChange.begin(), afterChange.end());
  const double reindex = afterChange[afterChange.size() / 2];
  // A write reads, edits and replaces the whole file.
  const double write = MedianMicroseconds(5, 1, [&] {
    settings.WriteInteger("State", "AutoNumber", sink & 0xFFFF);
    sink += 1;
  });
  const double changed = MedianMicroseconds(5, 1, [&] {
    settings.WriteInteger("State", "AutoNumber", sink & 0xFFFF);
    sink += settings.GetThumbWidth();
  });
  if (settings.GetThumbWidth() != 400) {
    std::fprintf(stderr, "wrong value read\n");
    return 1;
  }

  std::printf(
      "case=getter_%zumb_file parsing_us=%.1f glib_keyfile_us=%.1f cached_us=%.2f "
      "parsing_ratio=%.0f glib_keyfile_ratio=%.0f\n",
      size >> 20, parsing, glib, cached, parsing / cached, glib / cached);
  std::printf("case=changed_%zumb_file getter_after_a_change_us=%.1f\n", size >> 20, reindex);
  std::printf("case=write_%zumb_file write_us=%.1f write_then_getter_us=%.1f\n", size >> 20, write,
              changed);
  std::fprintf(stderr, "(checksum %d)\n", sink);

  const std::string cleanup = "rm -rf '" + home + "'";
  return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}

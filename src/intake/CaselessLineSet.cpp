#include "intake/CaselessLineSet.h"

#include <glib.h>

#include <algorithm>

#include "intake/TextLines.h"

namespace vistrel {

CaselessLineSet::CaselessLineSet(std::string_view text) {
  const auto lines = SplitLines(text);
  keys_.reserve(lines.size());
  for (auto line : lines) insert(line);
}

std::string CaselessLineSet::Key(std::string_view line) {
  const bool ascii = std::all_of(line.begin(), line.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii || !g_utf8_validate(line.data(), static_cast<gssize>(line.size()), nullptr)) {
    // Addresses are almost always ASCII; folding them by hand is much
    // cheaper than the Unicode tables and gives the same result.
    std::string key(line);
    for (char& c : key) c = g_ascii_tolower(c);
    return key;
  }
  gchar* folded = g_utf8_casefold(line.data(), static_cast<gssize>(line.size()));
  std::string key(folded);
  g_free(folded);
  return key;
}

bool CaselessLineSet::contains(std::string_view line) const { return keys_.count(Key(line)) > 0; }

bool CaselessLineSet::insert(std::string_view line) { return keys_.insert(Key(line)).second; }

}  // namespace vistrel

/*
 * Indexes the entries of a key file by a hash of their names. The constructor scans the text once,
 * notes offsets for each entry and sorts them by hash; a lookup finds the run of equal hashes by
 * binary search and classifies the noted lines again to compare names and read the value. The text
 * must therefore stay unchanged once it is indexed.
 */
#include "settings/KeyFileIndex.h"

#include <glib.h>

#include <algorithm>

namespace vistrel {

namespace {

// FNV-1a over the names without regard to ASCII case; '\n' between them
// belongs to neither, so "ab"/"c" and "a"/"bc" hash apart.
class NameHash {
 public:
  void add(std::string_view text) {
    for (char c : text) mix(static_cast<unsigned char>(g_ascii_tolower(c)));
  }
  void separate() { mix('\n'); }
  std::uint64_t value() const { return hash_; }

 private:
  void mix(unsigned char byte) {
    hash_ ^= byte;
    hash_ *= 1099511628211ull;
  }
  std::uint64_t hash_ = 14695981039346656037ull;
};

std::uint64_t HashOf(std::string_view group, std::string_view key) {
  NameHash hash;
  hash.add(group);
  hash.separate();
  hash.add(key);
  return hash.value();
}

// The size check comes first, so b[i] stays in range.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (g_ascii_tolower(a[i]) != g_ascii_tolower(b[i])) return false;
  }
  return true;
}

}  // namespace

KeyFileIndex::KeyFileIndex(std::string text) : text_(std::move(text)) {
  std::string_view group;
  std::size_t groupStart = kNoGroup;
  std::size_t lineNumber = 0;
  const std::string_view all = text_;
  // A line holds at most one entry, so this many slots are enough and the vector does not grow
  // during the scan.
  slots_.reserve(static_cast<std::size_t>(std::count(all.begin(), all.end(), '\n')) + 1);
  for (std::size_t start = 0; start < all.size();) {
    std::size_t end = all.find('\n', start);
    if (end == std::string_view::npos) end = all.size();
    ++lineNumber;
    const KeyFileLine line = ClassifyKeyFileLine(all.substr(start, end - start));
    switch (line.kind) {
      case KeyFileLine::Kind::header:
        group = line.name;
        groupStart = start;
        break;
      case KeyFileLine::Kind::damagedHeader:
        damagedHeaders_.push_back({lineNumber, std::string(line.name)});
        break;
      case KeyFileLine::Kind::entry:
        slots_.push_back({HashOf(group, line.name), start, groupStart});
        break;
      case KeyFileLine::Kind::other:
        break;
    }
    start = end + 1;
  }
  // std::sort does not keep equal elements in order, so the line offset breaks ties; get relies on
  // file order within one hash.
  std::sort(slots_.begin(), slots_.end(), [](const Slot& a, const Slot& b) {
    return a.hash != b.hash ? a.hash < b.hash : a.line < b.line;
  });
}

std::string_view KeyFileIndex::lineAt(std::size_t start) const {
  const std::string_view all = text_;
  const std::size_t end = all.find('\n', start);
  return all.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

std::optional<std::string> KeyFileIndex::get(const std::string& group,
                                             const std::string& key) const {
  const std::uint64_t hash = HashOf(group, key);
  const auto first =
      std::lower_bound(slots_.begin(), slots_.end(), hash,
                       [](const Slot& slot, std::uint64_t h) { return slot.hash < h; });
  auto last = first;
  while (last != slots_.end() && last->hash == hash) ++last;
  // The last entry of the name wins; another name of the same hash is
  // skipped by comparing the names themselves.
  for (auto slot = last; slot != first;) {
    --slot;
    const KeyFileLine entry = ClassifyKeyFileLine(lineAt(slot->line));
    if (!SameName(entry.name, key)) continue;
    // Entries above the first header belong to the group with the empty name, as in
    // KeyFileDocument.
    const std::string_view entryGroup = slot->group == kNoGroup
                                            ? std::string_view()
                                            : ClassifyKeyFileLine(lineAt(slot->group)).name;
    if (!SameName(entryGroup, group)) continue;
    return UnescapeKeyFileValue(std::string(entry.value));
  }
  return std::nullopt;
}

}  // namespace vistrel

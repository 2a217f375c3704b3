#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "settings/KeyFileDocument.h"

namespace vistrel {

// A key file's text with its entries found by name. One pass notes where
// each entry's line starts under a hash of its group and key names, and a
// lookup reads the lines noted under that hash; nothing is copied out, so a
// file of a million entries is indexed in a fraction of a second and in a
// few bytes per entry. Answers as KeyFileDocument::get does.
class KeyFileIndex {
 public:
  explicit KeyFileIndex(std::string text = {});

  const std::string& text() const { return text_; }

  std::optional<std::string> get(const std::string& group, const std::string& key) const;

  const std::vector<KeyFileDocument::DamagedHeader>& damagedHeaders() const {
    return damagedHeaders_;
  }

 private:
  static constexpr std::size_t kNoGroup = static_cast<std::size_t>(-1);
  struct Slot {
    std::uint64_t hash;
    std::size_t line;   // where the entry's line starts
    std::size_t group;  // where its group's header starts, or kNoGroup
  };

  std::string_view lineAt(std::size_t start) const;

  std::string text_;
  std::vector<Slot> slots_;  // by hash, then in file order
  std::vector<KeyFileDocument::DamagedHeader> damagedHeaders_;
};

}  // namespace vistrel

#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vistrel {

// The text of a key file as lines, edited in place. Lines that are neither a
// group, an entry, a comment nor blank are kept as they stand, so a damaged
// file loses nothing when one value is written. Group and key names compare
// without regard to ASCII case, like registry key and value names. Values use
// GLib's key-file escapes (\s \n \t \r \\), so the file stays a key file.
class KeyFileDocument {
 public:
  explicit KeyFileDocument(const std::string& text = {});

  // The unescaped text after "key=", or nothing when there is no such entry.
  std::optional<std::string> get(const std::string& group, const std::string& key) const;
  // Replaces the entry, or appends it to its group, or the group to the file.
  void set(const std::string& group, const std::string& key, const std::string& value);

  std::string text() const;

 private:
  struct Line {
    std::string raw;
    std::string group;  // the group this line belongs to, or starts
    std::string key;    // set for entries only
    bool isGroupHeader = false;
  };
  std::vector<Line> lines_;
  bool endsWithNewline_ = true;
};

std::string EscapeKeyFileValue(const std::string& value);
std::string UnescapeKeyFileValue(const std::string& value);

}  // namespace vistrel

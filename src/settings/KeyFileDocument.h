#pragma once

#include <optional>
#include <string>
#include <string_view>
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

  // A line that opens a group but does not close it ("[Config"). Its
  // entries stay in the group before it, so they are not found under the
  // name the user meant.
  struct DamagedHeader {
    std::size_t lineNumber;  // from 1
    std::string text;
  };
  const std::vector<DamagedHeader>& damagedHeaders() const { return damagedHeaders_; }

 private:
  struct Line {
    std::string raw;
    std::string group;  // the group this line belongs to, or starts
    std::string key;    // set for entries only
    bool isGroupHeader = false;
  };
  std::vector<Line> lines_;
  std::vector<DamagedHeader> damagedHeaders_;
  bool endsWithNewline_ = true;
};

// What one line of a key file is. The document and the settings cache read
// lines through this one function, so they never disagree about a file.
struct KeyFileLine {
  enum class Kind { other, header, damagedHeader, entry };
  Kind kind = Kind::other;
  // A header's group, an entry's key (never empty), a damaged header's text.
  std::string_view name;
  // An entry's value as written, still escaped.
  std::string_view value;
};
KeyFileLine ClassifyKeyFileLine(std::string_view raw);

std::string EscapeKeyFileValue(const std::string& value);
std::string UnescapeKeyFileValue(const std::string& value);

}  // namespace vistrel

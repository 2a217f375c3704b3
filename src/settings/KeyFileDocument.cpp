/*
 * Splits a key file's text into lines, edits them and joins them again. The constructor classifies
 * each line and keeps its raw text beside the group and key found for it. Lookups and edits search
 * by those two names, but the value lives in the raw line alone: it is unescaped when read and
 * escaped when written. Joining the raw lines gives back untouched ones byte for byte.
 */
#include "settings/KeyFileDocument.h"

#include <glib.h>

namespace vistrel {

namespace {

bool SameName(const std::string& a, const std::string& b) {
  return g_ascii_strcasecmp(a.c_str(), b.c_str()) == 0;
}

std::string_view TrimRight(std::string_view s) {
  const auto end = s.find_last_not_of(" \t\r");
  return end == std::string_view::npos ? std::string_view() : s.substr(0, end + 1);
}

std::string_view TrimLeft(std::string_view s) {
  const auto begin = s.find_first_not_of(" \t");
  return begin == std::string_view::npos ? std::string_view() : s.substr(begin);
}

}  // namespace

// Only a space at the very start needs an escape, because ClassifyKeyFileLine trims blanks after
// the '=' but keeps those at the end: " a b" is written as "\sa b". Newlines must be escaped, or
// the value would break into two lines.
std::string EscapeKeyFileValue(const std::string& value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    switch (c) {
      case ' ':
        out += (i == 0) ? "\\s" : " ";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string UnescapeKeyFileValue(const std::string& value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    // A backslash that ends the value has nothing to escape and stays as it is.
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    const char next = value[++i];
    switch (next) {
      case 's':
        out += ' ';
        break;
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case '\\':
        out += '\\';
        break;
      default:
        // An unknown escape keeps its backslash, so "\q" reads as the same two characters.
        out += '\\';
        out += next;
    }
  }
  return out;
}

// The views in the result point into raw, so they last no longer than the text passed in.
KeyFileLine ClassifyKeyFileLine(std::string_view raw) {
  KeyFileLine line;
  const std::string_view trimmed = TrimRight(TrimLeft(raw));
  if (trimmed.empty() || trimmed.front() == '#' || trimmed.front() == ';') return line;
  if (trimmed.front() == '[') {
    // The size test makes a lone "[" a damaged header, while "[]" is a header with an empty name.
    if (trimmed.size() >= 2 && trimmed.back() == ']') {
      line.kind = KeyFileLine::Kind::header;
      line.name = trimmed.substr(1, trimmed.size() - 2);
    } else {
      line.kind = KeyFileLine::Kind::damagedHeader;
      line.name = trimmed;
    }
    return line;
  }
  const auto eq = raw.find('=');
  if (eq == std::string_view::npos) return line;
  line.name = TrimRight(TrimLeft(raw.substr(0, eq)));
  if (line.name.empty()) return line;
  line.kind = KeyFileLine::Kind::entry;
  // Cut from raw, not from the trimmed line, so that blanks at the end of a value survive. One
  // '\r' is dropped for files with CRLF line ends; a carriage return written through
  // EscapeKeyFileValue is spelled "\r" and is not affected.
  line.value = TrimLeft(raw.substr(eq + 1));
  if (!line.value.empty() && line.value.back() == '\r') line.value.remove_suffix(1);
  return line;
}

KeyFileDocument::KeyFileDocument(const std::string& text) {
  std::string group;
  std::size_t start = 0;
  // Remembered because the split loses it: "a" and "a\n" both give one line, and text() must tell
  // them apart.
  endsWithNewline_ = text.empty() || text.back() == '\n';
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    Line line;
    line.raw = text.substr(start, end - start);
    const KeyFileLine kind = ClassifyKeyFileLine(line.raw);
    switch (kind.kind) {
      case KeyFileLine::Kind::header:
        group = kind.name;
        line.isGroupHeader = true;
        break;
      case KeyFileLine::Kind::damagedHeader:
        // The current line is not stored yet, so the size plus one is its number counted from 1.
        // The group stays unchanged here.
        damagedHeaders_.push_back({lines_.size() + 1, std::string(kind.name)});
        break;
      case KeyFileLine::Kind::entry:
        line.key = kind.name;
        break;
      case KeyFileLine::Kind::other:
        break;
    }
    line.group = group;
    lines_.push_back(std::move(line));
    // For a last line without a newline this passes the end of the text, which ends the loop.
    start = end + 1;
  }
}

namespace {

std::string EntryValue(const std::string& raw) {
  return UnescapeKeyFileValue(std::string(ClassifyKeyFileLine(raw).value));
}

}  // namespace

std::optional<std::string> KeyFileDocument::get(const std::string& group,
                                                const std::string& key) const {
  // The last entry of a name wins, as in GLib's key files.
  std::optional<std::string> found;
  for (const auto& line : lines_) {
    if (line.isGroupHeader || line.key.empty()) continue;
    if (!SameName(line.group, group) || !SameName(line.key, key)) continue;
    found = EntryValue(line.raw);
  }
  return found;
}

void KeyFileDocument::set(const std::string& group, const std::string& key,
                          const std::string& value) {
  Line entry;
  entry.group = group;
  entry.key = key;
  entry.raw = key + "=" + EscapeKeyFileValue(value);

  std::optional<std::size_t> lastEntry;
  std::optional<std::size_t> header;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const Line& line = lines_[i];
    if (!SameName(line.group, group)) continue;
    // A group may be opened more than once; a new entry goes under its first header.
    if (line.isGroupHeader) {
      if (!header) header = i;
      continue;
    }
    if (line.key.empty()) continue;
    // Later matches overwrite earlier ones, so with duplicates the edit lands on the entry that
    // get returns.
    if (SameName(line.key, key)) lastEntry = i;
  }
  if (lastEntry) {
    entry.key = lines_[*lastEntry].key;  // keep the stored spelling of the name
    entry.raw = entry.key + "=" + EscapeKeyFileValue(value);
    lines_[*lastEntry] = std::move(entry);
    return;
  }
  if (header) {
    // Append after the group's last entry, before any blank lines that follow it.
    std::size_t at = *header + 1;
    // With a header at 0, an entry at 1, a blank line at 2 and the next header at 3, at ends as 2
    // and the new entry goes in before the blank line. Comment lines count as content, so the
    // entry follows them.
    for (std::size_t i = *header + 1; i < lines_.size() && !lines_[i].isGroupHeader; ++i) {
      if (!TrimLeft(lines_[i].raw).empty()) at = i + 1;
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
    return;
  }
  // A blank line sets the new group apart, unless the file is empty or already ends in one.
  if (!lines_.empty() && !TrimLeft(lines_.back().raw).empty()) {
    Line blank;
    blank.group = lines_.back().group;
    lines_.push_back(blank);
  }
  Line headerLine;
  headerLine.raw = "[" + group + "]";
  headerLine.group = group;
  headerLine.isGroupHeader = true;
  lines_.push_back(std::move(headerLine));
  lines_.push_back(std::move(entry));
  endsWithNewline_ = true;
}

std::string KeyFileDocument::text() const {
  std::string out;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    out += lines_[i].raw;
    if (i + 1 < lines_.size() || endsWithNewline_) out += '\n';
  }
  return out;
}

}  // namespace vistrel

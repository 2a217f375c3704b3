#include "settings/KeyFileDocument.h"

#include <glib.h>

namespace vistrel {

namespace {

bool SameName(const std::string& a, const std::string& b) {
  return g_ascii_strcasecmp(a.c_str(), b.c_str()) == 0;
}

std::string TrimRight(const std::string& s) {
  auto end = s.find_last_not_of(" \t\r");
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

std::string TrimLeft(const std::string& s) {
  auto begin = s.find_first_not_of(" \t");
  return begin == std::string::npos ? std::string() : s.substr(begin);
}

}  // namespace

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
        out += '\\';
        out += next;
    }
  }
  return out;
}

KeyFileDocument::KeyFileDocument(const std::string& text) {
  std::string group;
  std::size_t start = 0;
  endsWithNewline_ = text.empty() || text.back() == '\n';
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    Line line;
    line.raw = text.substr(start, end - start);
    const std::string trimmed = TrimRight(TrimLeft(line.raw));
    if (!trimmed.empty() && trimmed.front() == '[' && trimmed.back() == ']') {
      group = trimmed.substr(1, trimmed.size() - 2);
      line.isGroupHeader = true;
    } else if (!trimmed.empty() && trimmed.front() == '[') {
      damagedHeaders_.push_back({lines_.size() + 1, trimmed});
    } else if (!trimmed.empty() && trimmed.front() != '#' && trimmed.front() != ';') {
      const auto eq = line.raw.find('=');
      if (eq != std::string::npos) {
        line.key = TrimRight(TrimLeft(line.raw.substr(0, eq)));
      }
    }
    line.group = group;
    lines_.push_back(std::move(line));
    start = end + 1;
  }
}

namespace {

std::string EntryValue(const std::string& raw) {
  const auto eq = raw.find('=');
  std::string value = TrimLeft(raw.substr(eq + 1));
  if (!value.empty() && value.back() == '\r') value.pop_back();
  return UnescapeKeyFileValue(value);
}

}  // namespace

std::vector<KeyFileDocument::Entry> KeyFileDocument::entries() const {
  std::vector<Entry> out;
  for (const auto& line : lines_) {
    if (line.isGroupHeader || line.key.empty()) continue;
    out.push_back({line.group, line.key, EntryValue(line.raw)});
  }
  return out;
}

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
    if (line.isGroupHeader) {
      if (!header) header = i;
      continue;
    }
    if (line.key.empty()) continue;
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
    for (std::size_t i = *header + 1; i < lines_.size() && !lines_[i].isGroupHeader; ++i) {
      if (!TrimLeft(lines_[i].raw).empty()) at = i + 1;
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
    return;
  }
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

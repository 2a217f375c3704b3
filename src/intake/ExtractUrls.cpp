#include "intake/ExtractUrls.h"

#include <glib.h>

#include <optional>

namespace vistrel {

namespace {

bool IsWord(char c) { return g_ascii_isalnum(c) || c == '_'; }
bool IsLabel(char c) { return IsWord(c) || c == '-'; }
bool IsPath(char c) {
  return IsWord(c) || c == '%' || c == '+' || c == '-' || c == '\\' || c == '.';
}
bool IsFragment(char c) { return IsWord(c) || c == '-' || c == '%' || c == '+'; }
bool IsDigit(char c) { return g_ascii_isdigit(c); }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool IsQueryWord(char c) { return !IsBlank(c) && c != '=' && c != '&'; }

class Scanner {
 public:
  Scanner(std::string_view text, std::size_t at) : text_(text), at_(at) {}
  std::size_t at() const { return at_; }

  bool Literal(std::string_view word) {
    if (text_.size() - at_ < word.size()) return false;
    if (g_ascii_strncasecmp(text_.data() + at_, word.data(), word.size()) != 0) return false;
    at_ += word.size();
    return true;
  }
  bool Char(char c) {
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }
  template <typename Class>
  std::size_t Run(Class inClass, std::size_t most = std::string_view::npos) {
    const std::size_t start = at_;
    while (at_ < text_.size() && at_ - start < most && inClass(text_[at_])) ++at_;
    return at_ - start;
  }
  // Runs a part that must match whole; on failure nothing is consumed.
  template <typename Part>
  bool Optional(Part part) {
    const std::size_t start = at_;
    if (part()) return true;
    at_ = start;
    return false;
  }

 private:
  std::string_view text_;
  std::size_t at_;
};

struct Match {
  std::size_t end;
  bool www;
};

// The match that starts at the given position, if any.
std::optional<Match> MatchAt(std::string_view text, std::size_t start) {
  Scanner s(text, start);
  bool www = false;
  if (s.Literal("ftp://") || s.Literal("http://")) {
  } else if (s.Literal("www.")) {
    www = true;
  } else {
    return std::nullopt;
  }
  // Host: two or more labels joined by dots.
  if (s.Run(IsLabel) == 0) return std::nullopt;
  int labels = 1;
  while (s.Optional([&] { return s.Char('.') && s.Run(IsLabel) > 0; })) ++labels;
  if (labels < 2) return std::nullopt;
  // Port: a colon and one to five digits.
  s.Optional([&] { return s.Char(':') && s.Run(IsDigit, 5) > 0; });
  // Path: segments of a slash and any number of path characters.
  while (s.Char('/')) s.Run(IsPath);
  // Query: name=value pairs joined by '&'; a pair that is not whole ends it.
  auto pair = [&] { return s.Run(IsQueryWord) > 0 && s.Char('=') && s.Run(IsQueryWord) > 0; };
  if (s.Optional([&] { return s.Char('?') && pair(); })) {
    while (s.Optional([&] { return s.Char('&') && pair(); })) {
    }
  }
  // Fragment.
  s.Optional([&] { return s.Char('#') && s.Run(IsFragment) > 0; });
  return Match{s.at(), www};
}

bool MayStart(char c) {
  const char lower = g_ascii_tolower(c);
  return lower == 'f' || lower == 'h' || lower == 'w';
}

}  // namespace

std::string ExtractUrls(std::string_view text) {
  std::string result;
  std::size_t at = 0;
  while (at < text.size()) {
    if (!MayStart(text[at])) {
      ++at;
      continue;
    }
    const auto match = MatchAt(text, at);
    if (!match) {
      ++at;
      continue;
    }
    if (match->www) result += "http://";
    for (std::size_t i = at; i < match->end; ++i) {
      if (text[i] != '"') result += text[i];
    }
    result += "\r\n";
    at = match->end;
  }
  return result;
}

}  // namespace vistrel

// The settings file: the input up to its first NUL byte is the file, the rest
// a value to write into it.

#include <glib.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FuzzCheck.h"
#include "settings/KeyFileDocument.h"
#include "settings/KeyFileIndex.h"

namespace {

using vistrel::KeyFileDocument;

struct Name {
  const char* group;
  const char* key;
};

// Two spellings of one entry, entries of other groups, and the entries ahead
// of the first group.
constexpr std::array<Name, 5> kNames = {{{"Options", "url"},
                                         {"OPTIONS", "Url"},
                                         {"Options", "Width"},
                                         {"Strings", "65001"},
                                         {"", "url"}}};

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return lines;
    start = end + 1;
  }
}

// Every line of the original but the one entry rewritten is still there, in
// its order, so a damaged file loses nothing when one value is written.
void CheckKept(const std::string& original, const std::string& written, bool replaced) {
  const auto before = Lines(original);
  const auto after = Lines(written);
  if (replaced) {
    FUZZ_CHECK(after.size() == before.size());
    std::size_t changed = 0;
    for (std::size_t i = 0; i < before.size(); ++i) changed += before[i] != after[i];
    FUZZ_CHECK(changed <= 1);
    return;
  }
  std::size_t next = 0;
  for (const auto line : after) {
    if (next < before.size() && line == before[next]) ++next;
  }
  FUZZ_CHECK(next == before.size());
}

bool SameEntry(const Name& a, const Name& b) {
  return g_ascii_strcasecmp(a.group, b.group) == 0 && g_ascii_strcasecmp(a.key, b.key) == 0;
}

std::array<std::optional<std::string>, kNames.size()> Answers(const KeyFileDocument& document) {
  std::array<std::optional<std::string>, kNames.size()> answers;
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    answers[i] = document.get(kNames[i].group, kNames[i].key);
  }
  return answers;
}

// The settings cache reads the file through an index: it answers as the
// document does and finds the same damaged headers.
void CheckIndex(const std::string& text, const KeyFileDocument& document) {
  const vistrel::KeyFileIndex index(text);
  for (const auto& name : kNames) {
    FUZZ_CHECK(index.get(name.group, name.key) == document.get(name.group, name.key));
  }
  const auto& found = index.damagedHeaders();
  const auto& expected = document.damagedHeaders();
  FUZZ_CHECK(found.size() == expected.size());
  for (std::size_t i = 0; i < found.size() && i < expected.size(); ++i) {
    FUZZ_CHECK(found[i].lineNumber == expected[i].lineNumber);
    FUZZ_CHECK(found[i].text == expected[i].text);
    FUZZ_CHECK(!found[i].text.empty() && found[i].text.front() == '[');
  }
}

void CheckEscape(const std::string& value) {
  const std::string escaped = vistrel::EscapeKeyFileValue(value);
  // One line whose leading blanks are not lost to trimming.
  FUZZ_CHECK(escaped.find_first_of("\r\n") == std::string::npos);
  FUZZ_CHECK(escaped.empty() || (escaped.front() != ' ' && escaped.front() != '\t'));
  FUZZ_CHECK(vistrel::UnescapeKeyFileValue(escaped) == value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  const std::string text = input.substr(0, split);
  const std::string value = split == std::string::npos ? std::string() : input.substr(split + 1);
  CheckEscape(value);
  CheckEscape(input);

  const KeyFileDocument document(text);
  // An untouched file is written back byte for byte.
  FUZZ_CHECK(document.text() == text);
  const auto before = Answers(document);
  FUZZ_CHECK(Answers(KeyFileDocument(document.text())) == before);
  CheckIndex(text, document);

  for (std::size_t i = 0; i < kNames.size(); ++i) {
    KeyFileDocument edited(text);
    edited.set(kNames[i].group, kNames[i].key, value);
    const std::string written = edited.text();
    CheckKept(text, written, before[i].has_value());
    FUZZ_CHECK(edited.get(kNames[i].group, kNames[i].key) == value);
    const auto after = Answers(KeyFileDocument(written));
    FUZZ_CHECK(after == Answers(edited));
    // Writing one entry leaves every other entry as it was.
    for (std::size_t j = 0; j < kNames.size(); ++j) {
      FUZZ_CHECK(after[j] == (SameEntry(kNames[i], kNames[j]) ? value : before[j]));
    }
  }
  return 0;
}

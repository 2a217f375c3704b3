/*
 * Parses the Markdown settings table out of a README text and compares it with kSettings in both
 * directions. Drift does the work: it finds the header, splits rows with Cells and the lists
 * inside a cell with Items, looks up the keys with FindSetting, and returns one line of text per
 * difference, so an empty result means agreement. One test feeds it the real README; the
 * parameterised ones feed it small made-up tables to prove which mistakes it notices.
 */
#include <glib.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "settings/SettingsTable.h"

// The README's settings table is what users read; these tests hold it to
// kSettings, key by key, so that neither can change without the other.

namespace vistrel {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Drift looks for a line that starts with this, so it must match the README's header byte for
// byte; the columns after it are read separately.
constexpr std::string_view kHeader = "| key in `[Config]` |";

std::string_view Trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// "| a | b |" as {"a", "b"}.
std::vector<std::string> Cells(std::string_view line) {
  std::vector<std::string> cells;
  line = Trim(line);
  if (!line.empty() && line.front() == '|') line.remove_prefix(1);
  if (!line.empty() && line.back() == '|') line.remove_suffix(1);
  // An empty cell counts: "| Language | sz | not set | |" gives four cells, the last of them
  // empty. A bar inside a cell's text would split it too.
  for (std::size_t at = 0;;) {
    const std::size_t bar = line.find('|', at);
    // After the last bar, bar is npos and npos - at exceeds what is left; substr cuts that down to
    // the end of the line.
    cells.emplace_back(Trim(line.substr(at, bar - at)));
    if (bar == std::string_view::npos) return cells;
    at = bar + 1;
  }
}

// "`A`, `B`" as {"A", "B"}.
std::vector<std::string> Items(const std::string& cell) {
  std::vector<std::string> items;
  // The separator is a comma with a space, so "1,5" stays one item. An empty cell gives one empty
  // item, so the result is never an empty list.
  for (std::size_t at = 0;;) {
    const std::size_t comma = cell.find(", ", at);
    std::string item = cell.substr(at, comma - at);
    if (item.size() >= 2 && item.front() == '`' && item.back() == '`') {
      item = item.substr(1, item.size() - 2);
    }
    items.push_back(item);
    if (comma == std::string::npos) return items;
    at = comma + 2;
  }
}

// The README's word for how each kind is written.
std::string_view KindWord(SettingKind kind) {
  switch (kind) {
    case SettingKind::Integer:
    case SettingKind::DwordFlag:
      return "dword";
    case SettingKind::TextFlag:
    case SettingKind::Text:
      return "sz";
    case SettingKind::Decimal:
      return "hex";
  }
  return "?";
}

const Setting* FindSetting(const std::string& key) {
  for (const Setting& row : kSettings) {
    if (row.key == key) return &row;
  }
  return nullptr;
}

// Whether the README's default text says what the row's default is.
bool SameDefault(const Setting& row, const std::string& text) {
  // The source comes first: a default worked out at run time cannot be compared with the row's own
  // fields, whatever its kind.
  switch (row.source) {
    case DefaultSource::SaveFolder:
      return !text.empty();  // worked out at start; the README describes it in words
    case DefaultSource::SystemLanguage:
      return text == "not set";
    case DefaultSource::Row:
      break;
  }
  switch (row.kind) {
    case SettingKind::Integer:
    case SettingKind::DwordFlag:
    case SettingKind::TextFlag:
      return text == std::to_string(row.number);
    case SettingKind::Text:
      return text == row.text;
    case SettingKind::Decimal: {
      char* end = nullptr;
      // g_ascii_strtod takes a point as the separator in every locale. The end check refuses
      // "1.0x"; the check for empty text is needed because that parses as 0 with end at the
      // terminator, and would pass for a default of 0.
      const double value = g_ascii_strtod(text.c_str(), &end);
      return !text.empty() && *end == '\0' && value == row.decimal;
    }
  }
  return false;
}

std::string DefaultOf(const Setting& row) {
  switch (row.kind) {
    case SettingKind::Text:
      return std::string(row.text);
    case SettingKind::Decimal:
      return std::to_string(row.decimal);
    default:
      return std::to_string(row.number);
  }
}

// Every way the README's settings table differs from kSettings, one line each.
std::vector<std::string> Drift(const std::string& readme) {
  std::vector<std::string> problems;
  std::istringstream lines(readme);
  std::string line;
  // rfind from position 0 can match only at the line's start. When the loop ends with found set,
  // line still holds the header.
  bool found = false;
  while (!found && std::getline(lines, line)) found = line.rfind(kHeader, 0) == 0;
  if (!found) return {"no settings table in the README"};
  const std::vector<std::string> header = Cells(line);
  // These two columns are found by name, so others may be added or moved; the keys are taken from
  // the first column, which kHeader fixes.
  int kindColumn = -1, defaultColumn = -1;
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (header[i] == "kind") kindColumn = static_cast<int>(i);
    if (header[i] == "default") defaultColumn = static_cast<int>(i);
  }
  if (kindColumn < 0 || defaultColumn < 0) return {"the settings table lacks kind or default"};
  std::getline(lines, line);  // |---|---|

  std::set<std::string> seen;
  // The table ends at the first line without a leading bar, an empty one included; front() may be
  // called only once the line is known not to be empty.
  while (std::getline(lines, line) && !line.empty() && line.front() == '|') {
    const std::vector<std::string> cells = Cells(line);
    // Guards the indexing by kindColumn and defaultColumn below. The keys of a skipped row do not
    // enter seen, so they are reported as missing too.
    if (cells.size() != header.size()) {
      problems.push_back("row with " + std::to_string(cells.size()) + " cells: " + line);
      continue;
    }
    const std::vector<std::string> keys = Items(cells[0]);
    const std::vector<std::string> kinds = Items(cells[kindColumn]);
    // One default per key, or one for all; a single key's default may hold commas.
    const std::vector<std::string> defaults =
        keys.size() > 1 ? Items(cells[defaultColumn]) : std::vector{cells[defaultColumn]};
    if ((kinds.size() != 1 && kinds.size() != keys.size()) ||
        (defaults.size() != 1 && defaults.size() != keys.size())) {
      problems.push_back("row whose kinds or defaults do not go with its keys: " + line);
      continue;
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const std::string& key = keys[i];
      if (!seen.insert(key).second) problems.push_back(key + ": twice in the README");
      const Setting* row = FindSetting(key);
      if (!row) {
        problems.push_back(key + ": in the README, but no setting has it");
        continue;
      }
      // With a single kind or default in the row, index 0 serves every key; otherwise the lists
      // run in step with the keys.
      const std::string& kind = kinds[kinds.size() == 1 ? 0 : i];
      if (kind != KindWord(row->kind)) {
        problems.push_back(key + ": kind " + kind + " in the README, " +
                           std::string(KindWord(row->kind)) + " in the settings table");
      }
      const std::string& shown = defaults[defaults.size() == 1 ? 0 : i];
      if (!SameDefault(*row, shown)) {
        problems.push_back(key + ": default " + shown + " in the README, " + DefaultOf(*row) +
                           " in the settings table");
      }
    }
  }
  for (const Setting& row : kSettings) {
    if (!seen.count(std::string(row.key))) {
      problems.push_back(std::string(row.key) + ": not in the README");
    }
  }
  return problems;
}

TEST(SettingsReadmeTest, EveryRowOfTheReadmesTableMatchesTheSettingsTable) {
  std::ifstream file(VISTREL_SOURCE_DIR "/README.md");
  ASSERT_TRUE(file) << VISTREL_SOURCE_DIR "/README.md";
  std::ostringstream readme;
  readme << file.rdbuf();
  EXPECT_THAT(Drift(readme.str()), IsEmpty());
}

struct DriftCase {
  const char* name;
  const char* rows;     // below the table's header
  const char* problem;  // a part of one problem; with found false, of none
  bool found = true;
};

void PrintTo(const DriftCase& c, std::ostream* out) { *out << c.name; }

class ReadmeDriftTest : public ::testing::TestWithParam<DriftCase> {};

TEST_P(ReadmeDriftTest, IsFound) {
  const DriftCase& c = GetParam();
  // The table holds just the case's rows, so Drift reports the settings left out as missing. That
  // is why the check looks for a part of one problem instead of the whole list.
  const std::string readme = std::string("## Settings\n\n") + std::string(kHeader) +
                             " kind | default | |\n|---|---|---|---|\n" + c.rows + "\nText.\n";
  const std::vector<std::string> problems = Drift(readme);
  if (c.found) {
    EXPECT_THAT(problems, Contains(HasSubstr(c.problem)));
  } else {
    EXPECT_THAT(problems, Not(Contains(HasSubstr(c.problem))));
  }
}

// In wrong_default the key at index 1 is paired with 640 while its setting says 600; in
// one_default_for_two_keys the 320 suits ThumbWidth but not ThumbHeight. The case names become
// test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadmeDriftTest,
    ::testing::Values(
        DriftCase{"matching_rows", "| `BrowserWidth`, `BrowserHeight` | dword | 800, 600 | size |",
                  "BrowserHeight:", false},
        DriftCase{"matching_decimal", "| `FilterName`, `FilterWidth` | sz, hex | Triangle, 1.0 | |",
                  "FilterWidth:", false},
        DriftCase{"matching_language", "| `Language` | sz | not set | |", "Language:", false},
        DriftCase{"wrong_default", "| `BrowserWidth`, `BrowserHeight` | dword | 800, 640 | |",
                  "BrowserHeight: default 640 in the README, 600 in the settings table"},
        DriftCase{"one_default_for_two_keys", "| `ThumbWidth`, `ThumbHeight` | dword | 320 | |",
                  "ThumbHeight: default 320"},
        DriftCase{"wrong_decimal", "| `FilterWidth` | hex | 1.5 | |", "FilterWidth: default 1.5"},
        DriftCase{"language_given_a_value", "| `Language` | sz | de | |", "Language: default de"},
        DriftCase{"wrong_kind", "| `FilterName`, `FilterWidth` | sz, dword | Triangle, 1.0 | |",
                  "FilterWidth: kind dword in the README, hex"},
        DriftCase{"flag_kind", "| `ScrollPass` | sz | 1 | |", "ScrollPass: kind sz"},
        DriftCase{"unknown_key", "| `ThumbDepth` | dword | 24 | |",
                  "ThumbDepth: in the README, but no setting has it"},
        DriftCase{"key_left_out", "| `Loglevel` | dword | 5 | |",
                  "HttpWaitRounds: not in the README"},
        DriftCase{"key_twice", "| `Loglevel` | dword | 5 | |\n| `Loglevel` | dword | 5 | |",
                  "Loglevel: twice"},
        DriftCase{"defaults_that_do_not_fit", "| `ThumbWidth`, `ThumbHeight` | dword | 1, 2, 3 | |",
                  "do not go with its keys"},
        DriftCase{"row_short_of_cells", "| `Loglevel` | 5 |", "row with 2 cells"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsReadmeTest, AReadmeWithoutTheTableIsNoMatch) {
  // This header starts with "| key | default", not with kHeader, so Drift gives up before it reads
  // a row.
  EXPECT_THAT(Drift("# Vistrel\n\n| key | default |\n|---|---|\n| `Loglevel` | 5 |\n"),
              Contains(HasSubstr("no settings table")));
}

}  // namespace
}  // namespace vistrel

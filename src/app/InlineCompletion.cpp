/*
 * Works out the text to add behind a typed address by narrowing the remainders of all matching
 * remembered addresses to their common beginning. Matching ignores ASCII case, while the
 * remainders are compared exactly.
 */
#include "app/InlineCompletion.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace vistrel {

namespace {

bool StartsCaseless(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           // tolower is undefined for negative values, which a plain char can hold for bytes of
           // UTF-8, hence the casts.
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

// The length of the text without a character cut short at its end: a
// cut inside one would leave a broken text.
std::size_t WholeCharacters(const std::string& text) {
  std::size_t lead = text.size();
  while (lead > 0 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80) --lead;
  if (lead == 0) return text.size();
  const auto byte = static_cast<unsigned char>(text[lead - 1]);
  // The lead byte tells the length: a text ending in a lone 0xC3 needs 2 bytes but has 1, so that
  // byte is dropped.
  const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
  return lead - 1 + length > text.size() ? lead - 1 : text.size();
}

}  // namespace

std::string CompletionSuffix(const std::string& typed, const std::vector<std::string>& remembered) {
  if (typed.empty()) return {};
  std::optional<std::string> common;
  for (const auto& address : remembered) {
    if (!StartsCaseless(address, typed)) continue;
    const std::string rest = address.substr(typed.size());
    if (!common) {
      common = rest;
      continue;
    }
    // "le.org/a" and "le.org/b" shrink common to "le.org/"; it never grows again.
    const auto differ = std::mismatch(common->begin(), common->end(), rest.begin(), rest.end());
    common->resize(static_cast<std::size_t>(differ.first - common->begin()));
  }
  if (!common) return {};
  return common->substr(0, WholeCharacters(*common));
}

}  // namespace vistrel

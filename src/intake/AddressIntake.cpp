#include "intake/AddressIntake.h"

#include "intake/CaselessLineSet.h"
#include "intake/ExtractUrls.h"
#include "intake/TextLines.h"

namespace vistrel {

std::string NewAddresses(std::string_view batchText, std::string_view incoming) {
  const std::string found = ExtractUrls(CrLfLines(incoming));
  if (found.empty()) return {};
  CaselessLineSet known(batchText);
  std::vector<std::string_view> fresh;
  // An address taken in counts for the ones after it, so a text holding the
  // same address twice appends it once.
  for (auto address : SplitLines(found)) {
    if (known.insert(address)) fresh.push_back(address);
  }
  return JoinLines(fresh, "\n");
}

std::string AppendedLines(std::string_view batchText, std::string_view lines) {
  if (lines.empty()) return {};
  const bool atLineStart =
      batchText.empty() || batchText.back() == '\n' || batchText.back() == '\r';
  return atLineStart ? std::string(lines) : "\n" + std::string(lines);
}

}  // namespace vistrel

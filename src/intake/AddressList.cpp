#include "intake/AddressList.h"

#include "intake/BatchFile.h"
#include "intake/TextLines.h"

namespace vistrel {

namespace {

std::string_view Trimmed(std::string_view line) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; };
  while (!line.empty() && blank(line.front())) line.remove_prefix(1);
  while (!line.empty() && blank(line.back())) line.remove_suffix(1);
  return line;
}

}  // namespace

std::vector<std::string> AddressLines(std::string_view bytes) {
  const BatchFileText decoded = DecodeBatchFile(bytes);
  std::vector<std::string> addresses;
  for (const std::string_view line : SplitLines(decoded.text)) {
    const std::string_view address = Trimmed(line);
    if (address.empty() || address.front() == '#') continue;
    addresses.emplace_back(address);
  }
  return addresses;
}

}  // namespace vistrel

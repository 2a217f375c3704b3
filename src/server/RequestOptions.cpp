#include "server/RequestOptions.h"

#include <glib.h>

#include <set>

namespace vistrel {

CaptureOptions ReadRequestOptions(const std::vector<FormField>& fields) {
  CaptureOptions options;
  std::set<CaptureOption> seen;
  for (const FormField& field : fields) {
    for (const CaptureOptionRow& row : kCaptureOptions) {
      if (field.name.size() != row.parameter.size() ||
          g_ascii_strncasecmp(field.name.data(), row.parameter.data(), field.name.size()) != 0) {
        continue;
      }
      if (!seen.insert(row.option).second || field.value.empty()) break;
      SetCaptureOption(options, row.option, field.value);
      break;
    }
  }
  return options;
}

std::string BadParameterText(const BadOptionValue& bad) {
  const CaptureOptionRow& row = RowOf(bad.option());
  return "Bad value of parameter " + std::string(row.parameter) + ": expected " +
         std::string(row.accepts);
}

}  // namespace vistrel

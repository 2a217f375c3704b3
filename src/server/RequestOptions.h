#pragma once

#include <vector>

#include "server/FormData.h"
#include "settings/CaptureOptions.h"

namespace vistrel {

// The capture options among a request's fields, by their parameter names in
// any letter case; the first field of a name counts, as for the url. A field
// with an empty value is taken as not given (a form's empty box), and fields
// the service does not know are left alone (cache busters). Throws
// BadOptionValue for the first value an option does not accept.
CaptureOptions ReadRequestOptions(const std::vector<FormField>& fields);

// The text of a 400 answer to a bad value: the parameter and what it accepts.
std::string BadParameterText(const BadOptionValue& bad);

}  // namespace vistrel

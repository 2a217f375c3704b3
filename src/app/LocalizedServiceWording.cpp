#include "app/LocalizedServiceWording.h"

#include "app/ErrorWording.h"
#include "base/Error.h"

namespace vistrel {

std::string LocalizedServiceWording::Refused(const RefusedRequest& request) const {
  const std::string reason =
      request.reason == Refusal::MethodNotServed
          ? texts_.Text(StringId::ServiceMethodNotServed)
          : FormatMessage(texts_.Text(StringId::ServiceAddressNotServed), request.address);
  return FormatArguments(texts_.Text(StringId::ServiceRefused),
                         {request.client, request.method, reason});
}

std::string LocalizedServiceWording::Failed(const std::exception& error) const {
  return FormatMessage(texts_.Text(StringId::ServiceFailed),
                       WordedError(texts_, error).value_or(error.what()));
}

std::string LocalizedServiceWording::FailedUnknown() const {
  return texts_.Text(StringId::ServiceFailedUnknown);
}

}  // namespace vistrel

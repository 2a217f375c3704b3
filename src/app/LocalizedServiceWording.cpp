/*
 * Builds the HTTP service's log lines from localized texts. A refusal is worded in two steps,
 * first the reason and then the line around it, while a failure takes its message from
 * WordedError.
 */
#include "app/LocalizedServiceWording.h"

#include "app/ErrorWording.h"
#include "base/Error.h"

namespace vistrel {

std::string LocalizedServiceWording::Refused(const RefusedRequest& request) const {
  // Stays empty for a refusal without a case below; the line then still names client and method.
  std::string reason;
  switch (request.reason) {
    case Refusal::MethodNotServed:
      reason = texts_.Text(StringId::ServiceMethodNotServed);
      break;
    case Refusal::AddressNotServed:
      reason = FormatMessage(texts_.Text(StringId::ServiceAddressNotServed), request.address);
      break;
    case Refusal::NoToken:
      reason = texts_.Text(StringId::ServiceNoToken);
      break;
    case Refusal::AddressPrivate:
      reason = FormatMessage(texts_.Text(StringId::ServiceAddressPrivate), request.address);
      break;
  }
  return FormatArguments(texts_.Text(StringId::ServiceRefused),
                         {request.client, request.method, reason});
}

std::string LocalizedServiceWording::Failed(const std::exception& error) const {
  // An error that WordedError has no text for is logged with its own message, so the line keeps
  // its cause.
  return FormatMessage(texts_.Text(StringId::ServiceFailed),
                       WordedError(texts_, error).value_or(error.what()));
}

std::string LocalizedServiceWording::FailedUnknown() const {
  return texts_.Text(StringId::ServiceFailedUnknown);
}

}  // namespace vistrel

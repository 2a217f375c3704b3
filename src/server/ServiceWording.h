#pragma once

#include <exception>
#include <string>

namespace vistrel {

// Why the service refused a request at once.
enum class Refusal {
  // A method other than GET, HEAD and POST.
  MethodNotServed,
  // Another scheme, or an address of the service itself.
  AddressNotServed,
  // Without the token the service asks for.
  NoToken,
  // An address inside the machine or its networks.
  AddressPrivate,
};

// A request the service refused, as the log names it.
struct RefusedRequest {
  std::string client;  // the peer's numeric address
  std::string method;  // upper case
  Refusal reason = Refusal::MethodNotServed;
  // AddressNotServed and AddressPrivate: the address as sent, cut short and
  // masked.
  std::string address;
};

// Words what the service logs of a refused request and of a failure inside
// it. The service knows what happened; the program, which gives it one of
// these, knows the interface's language.
class ServiceWording {
 public:
  virtual ~ServiceWording() = default;
  virtual std::string Refused(const RefusedRequest& request) const = 0;
  // An error that ended the handling of a request.
  virtual std::string Failed(const std::exception& error) const = 0;
  // The same for something thrown that is no std::exception.
  virtual std::string FailedUnknown() const = 0;
};

}  // namespace vistrel

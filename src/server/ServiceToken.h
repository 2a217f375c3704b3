#pragma once

#include <string>
#include <string_view>

namespace vistrel {

// The token a service request must carry, when one is set. A request
// carries it as "Authorization: Bearer TOKEN" or as the form field
// "token=TOKEN". It is compared in a time that does not depend on how much
// of it a guess got right, and it never leaves this object.
class ServiceToken {
 public:
  explicit ServiceToken(std::string token) : token_(std::move(token)) {}

  // Whether requests must carry a token at all.
  bool required() const { return !token_.empty(); }
  // Whether a request with these header and field values may be served;
  // always true while no token is required.
  bool Admits(std::string_view authorization, std::string_view field) const;

 private:
  bool Matches(std::string_view given) const;

  std::string token_;
};

}  // namespace vistrel

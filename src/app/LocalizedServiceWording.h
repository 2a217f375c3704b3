#pragma once

#include "app/StringTable.h"
#include "server/ServiceWording.h"

namespace vistrel {

// The HTTP service's log lines in the interface's language. The texts must
// outlive it; the program's Localization does.
class LocalizedServiceWording : public ServiceWording {
 public:
  explicit LocalizedServiceWording(const Localization& texts) : texts_(texts) {}

  std::string Refused(const RefusedRequest& request) const override;
  std::string Failed(const std::exception& error) const override;
  std::string FailedUnknown() const override;

 private:
  const Localization& texts_;
};

}  // namespace vistrel

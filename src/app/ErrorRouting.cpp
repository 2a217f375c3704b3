/*
 * Hands an error to the box reporter if there is one, no box is showing and somebody attends;
 * otherwise logs it and passes it to toStatus.
 */
#include "app/ErrorRouting.h"

#include <utility>

#include "base/Log.h"

namespace vistrel {

ErrorRouting::ErrorRouting(std::shared_ptr<ErrorReporter> boxes, Routes routes)
    : boxes_(std::move(boxes)), routes_(std::move(routes)) {}

void ErrorRouting::report(const std::string& message) {
  // An unset callback counts as attended; calling an empty std::function would throw.
  const bool unattended = routes_.unattended && routes_.unattended();
  if (boxes_ && !boxes_->showing() && !unattended) {
    boxes_->report(message);
    return;
  }
  Log(message, 1);
  if (routes_.toStatus) routes_.toStatus(message);
}

}  // namespace vistrel

/*
 * Recognises health probes by exact path, so "/health?x=1" matches and "/health/" does not, and
 * picks their answer.
 */
#include "server/HealthAnswer.h"

namespace vistrel {

bool IsHealthTarget(const std::string& target) {
  const std::string path = target.substr(0, target.find('?'));
  return path == "/health";
}

HealthAnswer HealthOf(bool draining) {
  if (draining) return {503, "draining"};
  return {200, "ok"};
}

}  // namespace vistrel

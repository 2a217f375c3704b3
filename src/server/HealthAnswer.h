#pragma once

#include <string>

namespace vistrel {

// GET /health tells a proxy or an orchestrator whether a copy takes new
// requests: 200 while it does, 503 once it drains before stopping.
struct HealthAnswer {
  unsigned status;
  std::string body;
};

// Whether the request target asks for the health answer rather than a
// capture (its path is /health, whatever the query).
bool IsHealthTarget(const std::string& target);

HealthAnswer HealthOf(bool draining);

}  // namespace vistrel

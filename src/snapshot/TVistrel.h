#pragma once

namespace vistrel {

// One of the program's long-lived objects: the snapshot engine: it makes the snapshot of the page shown and its thumbnail.
class TVistrel {
 public:
  TVistrel() = default;
  TVistrel(const TVistrel&) = delete;
  TVistrel& operator=(const TVistrel&) = delete;
};

extern TVistrel* Vistrel;

}  // namespace vistrel

/*
 * Throws on unusable capture dimensions, testing for empty sides first, then side length, then
 * total bytes.
 */
#include "browser/CaptureSize.h"

#include <climits>
#include <cstdint>
#include <string>

#include "base/Error.h"

namespace vistrel {

void CheckCaptureSize(int width, int height) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  if (width <= 0 || height <= 0) {
    throw Error("Capture size " + size + " is empty");
  }
  if (width > kMaxCaptureSide || height > kMaxCaptureSide) {
    throw Error("Capture size " + size + " exceeds " + std::to_string(kMaxCaptureSide) +
                " pixels a side");
  }
  // Widened before multiplying because int would overflow: 32767 x 32767 passes the side checks
  // but needs 4294705156 bytes.
  const std::int64_t bytes = std::int64_t{width} * height * 4;
  if (bytes > INT_MAX) {
    throw Error("Capture size " + size + " is too large for one drawing");
  }
}

}  // namespace vistrel

#pragma once

namespace vistrel {

// Whether a capture writes its files (the source image when asked for, the
// thumbnail's) or keeps its thumbnail in memory alone.
enum class CaptureFiles { Written, None };

}  // namespace vistrel

/*
 * Runs a table of widths and heights through CheckCaptureSize, which has to return quietly for the
 * allowed ones and throw Error for sides that are zero, negative or above 32767, and for a pair
 * that is too large together.
 */
#include <gtest/gtest.h>

#include "base/Error.h"
#include "browser/CaptureSize.h"

namespace vistrel {
namespace {

struct SizeCase {
  int width;
  int height;
  bool allowed;
};

TEST(CaptureSize, OnlySizesThatGtkAndCairoCanHoldPass) {
  const SizeCase cases[] = {
      {1, 1, true},          {800, 600, true},  {1024, 32767, true}, {32767, 1, true},
      {32767, 16383, true},   // 2 147 352 576 bytes, just below INT_MAX
      {32767, 16385, false},  // just above
      {32767, 32767, false}, {32768, 1, false}, {1, 32768, false},   {0, 600, false},
      {800, 0, false},       {-1, 600, false},  {800, -600, false},  {-32768, -32768, false},
  };
  for (const SizeCase& c : cases) {
    // Names the size in a failure message, since the rows share the same two checks.
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    if (c.allowed) {
      EXPECT_NO_THROW(CheckCaptureSize(c.width, c.height));
    } else {
      EXPECT_THROW(CheckCaptureSize(c.width, c.height), Error);
    }
  }
}

}  // namespace
}  // namespace vistrel

/*
 * A width and height pair, compared member by member.
 */
#pragma once

namespace vistrel {

struct ViewSize {
  int width = 0;
  int height = 0;
  bool operator==(const ViewSize&) const = default;
};

}  // namespace vistrel

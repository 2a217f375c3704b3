#pragma once

#include <array>
#include <string_view>

namespace vistrel {

// A reconstruction filter: 32-bit float in and out. Inside, the functions
// compute in double so that constants such as 2/3 and pi keep their precision.
using FilterFunction = float (*)(float);

float BoxFilter(float x);
float TriangleFilter(float x);
float HermiteFilter(float x);
float BellFilter(float x);
float SplineFilter(float x);
float Lanczos3Filter(float x);
float MitchellFilter(float x);

struct FilterEntry {
  std::string_view name;
  FilterFunction filter;
  // The filter's reach; only offered as the width setting when a filter is
  // picked, the resize itself always takes the caller's width.
  double defaultWidth;
};

// The filters in the order the settings and the Options dialog list them.
extern const std::array<FilterEntry, 7> FilterTable;

// The entry with exactly this name (letter case matters), or nullptr.
const FilterEntry* FindFilter(std::string_view name);

}  // namespace vistrel

#include "image/FilterTable.h"

#include <cmath>
#include <numbers>

namespace vistrel {

namespace {

// pi * u is rounded to float before the sine is taken, so that the weights
// are the same on every build; sinc(0) is 1 exactly, not a limit.
float Sinc(float u) {
  if (u == 0.0f) return 1.0f;
  const float pu = static_cast<float>(std::numbers::pi * static_cast<double>(u));
  return static_cast<float>(std::sin(static_cast<double>(pu)) / static_cast<double>(pu));
}

}  // namespace

float BoxFilter(float x) {
  // x itself, not |x|, is tested: the halfway point belongs to the left pixel.
  return (x > -0.5f && x <= 0.5f) ? 1.0f : 0.0f;
}

float TriangleFilter(float x) {
  const double t = std::fabs(static_cast<double>(x));
  return t < 1.0 ? static_cast<float>(1.0 - t) : 0.0f;
}

float HermiteFilter(float x) {
  const double t = std::fabs(static_cast<double>(x));
  return t < 1.0 ? static_cast<float>((2.0 * t - 3.0) * t * t + 1.0) : 0.0f;
}

float BellFilter(float x) {
  const double t = std::fabs(static_cast<double>(x));
  if (t < 0.5) return static_cast<float>(0.75 - t * t);
  if (t < 1.5) return static_cast<float>(0.5 * (t - 1.5) * (t - 1.5));
  return 0.0f;
}

float SplineFilter(float x) {
  const double t = std::fabs(static_cast<double>(x));
  if (t < 1.0) return static_cast<float>(0.5 * t * t * t - t * t + 2.0 / 3.0);
  if (t < 2.0) {
    const double u = 2.0 - t;
    return static_cast<float>(u * u * u / 6.0);
  }
  return 0.0f;
}

float Lanczos3Filter(float x) {
  const float t = std::fabs(x);
  if (t < 3.0f) return Sinc(t) * Sinc(static_cast<float>(static_cast<double>(t) / 3.0));
  return 0.0f;
}

float MitchellFilter(float x) {
  // Mitchell-Netravali with B = C = 1/3, coefficients written out.
  const double t = std::fabs(static_cast<double>(x));
  const double tt = t * t;
  if (t < 1.0) return static_cast<float>((7.0 * tt * t - 12.0 * tt + 16.0 / 3.0) / 6.0);
  if (t < 2.0) {
    return static_cast<float>((-(7.0 / 3.0) * tt * t + 12.0 * tt - 20.0 * t + 32.0 / 3.0) / 6.0);
  }
  return 0.0f;
}

const std::array<FilterEntry, 7> FilterTable = {{
    {"Box", BoxFilter, 0.5},
    {"Triangle", TriangleFilter, 1.0},
    {"Hermite", HermiteFilter, 1.0},
    {"Bell", BellFilter, 1.5},
    {"B-Spline", SplineFilter, 2.0},
    {"Lanczos3", Lanczos3Filter, 3.0},
    {"Mitchell", MitchellFilter, 2.0},
}};

const FilterEntry* FindFilter(std::string_view name) {
  for (const FilterEntry& entry : FilterTable) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

}  // namespace vistrel

#include "image/ContributionList.h"

#include <cmath>

#include "image/FilterWidthError.h"

namespace vistrel {

namespace {

// Far beyond any thumbnail's needs; keeps a huge filter width from asking for
// gigabytes of weights.
constexpr double kMaxEntries = 64.0 * 1024 * 1024;

// The sum is taken in list order and every step rounded to float, so that
// the plain and the vector passes (which only read the lists) agree.
void DivideBySum(Contribution* begin, Contribution* end) {
  float sum = 0.0f;
  for (const Contribution* c = begin; c != end; ++c) sum += c->weight;
  if (sum == 0.0f) return;
  for (Contribution* c = begin; c != end; ++c) c->weight = c->weight / sum;
}

// Left of the image the edge pixel is not repeated (-1 reads 1); right of it
// it is (n reads n - 1). What is still outside is clamped.
std::int32_t Mirror(long long j, int n) {
  if (j < 0) j = -j;
  if (j >= n) j = 2LL * n - 1 - j;
  if (j < 0) j = 0;
  if (j >= n) j = n - 1;
  return static_cast<std::int32_t>(j);
}

}  // namespace

float AxisScale(int sourceSize, int destinationSize) {
  if (sourceSize == 1) return static_cast<float>(destinationSize) / static_cast<float>(sourceSize);
  return static_cast<float>(static_cast<double>(destinationSize - 1) / (sourceSize - 1));
}

ContributionList::ContributionList(int n, int m, float scale, FilterFunction filter,
                                   float filterWidth, WeightNormalization normalization) {
  float reach = filterWidth;
  float fscale = 1.0f;
  if (scale < 1.0f) {
    if (scale == 0.0f) throw FilterWidthError(FilterWidthError::Problem::ZeroScale, filterWidth);
    reach = filterWidth / scale;
    fscale = 1.0f / scale;
  }
  if (!std::isfinite(reach) || m < 0)
    throw FilterWidthError(FilterWidthError::Problem::Invalid, filterWidth);

  // Each window holds at most right - left + 1 positions.
  const double window = std::max(0.0, std::ceil(2.0 * static_cast<double>(reach)) + 2.0);
  if (window * std::max(m, 0) > kMaxEntries)
    throw FilterWidthError(FilterWidthError::Problem::TooLarge, filterWidth);
  entries_.reserve(static_cast<std::size_t>(window) * static_cast<std::size_t>(m));
  starts_.reserve(static_cast<std::size_t>(m) + 1);
  starts_.push_back(0);

  for (int i = 0; i < m; ++i) {
    const float centre = static_cast<float>(static_cast<double>(i) / scale);
    const auto left = static_cast<long long>(std::floor(static_cast<double>(centre) - reach));
    const auto right = static_cast<long long>(std::ceil(static_cast<double>(centre) + reach));
    for (long long j = left; j <= right; ++j) {
      const float x = static_cast<float>((static_cast<double>(centre) - static_cast<double>(j)) /
                                         static_cast<double>(fscale));
      const float weight = filter(x) / fscale;
      if (weight == 0.0f) continue;
      entries_.push_back({Mirror(j, n), weight});
    }
    if (normalization == WeightNormalization::DivideBySum) {
      DivideBySum(entries_.data() + starts_.back(), entries_.data() + entries_.size());
    }
    starts_.push_back(entries_.size());
  }
}

}  // namespace vistrel

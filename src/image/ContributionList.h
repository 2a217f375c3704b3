#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/FilterTable.h"

namespace vistrel {

// One source sample of an output pixel: the mirrored position to read and a
// weight that is never 0.
struct Contribution {
  std::int32_t index;
  float weight;
};

// Whether a list's weights are scaled to add up to 1. The filters' weights
// alone add up to somewhere near 1, a little different for each position, so
// a flat colour comes out with a faint grid of lighter and darker lines.
enum class WeightNormalization {
  None,         // the weights as the filter gives them
  DivideBySum,  // each weight divided by the list's sum; a list summing to 0 is kept
};

// The contribution lists of every destination position of one axis, kept in
// one block so that a pass touches a single allocation.
class ContributionList {
 public:
  // Builds the lists for m destination positions from n source positions.
  // Throws vistrel::Error on a zero scale (the division by zero of a one-pixel
  // destination from a larger source) and on windows too large to hold.
  ContributionList(int n, int m, float scale, FilterFunction filter, float filterWidth,
                   WeightNormalization normalization);

  int size() const { return static_cast<int>(starts_.size()) - 1; }
  const Contribution* begin(int i) const { return entries_.data() + starts_[i]; }
  const Contribution* end(int i) const { return entries_.data() + starts_[i + 1]; }
  std::size_t entries() const { return entries_.size(); }
  int count(int i) const { return static_cast<int>(starts_[i + 1] - starts_[i]); }
  std::size_t memoryBytes() const {
    return entries_.capacity() * sizeof(Contribution) + starts_.capacity() * sizeof(std::size_t);
  }

 private:
  std::vector<Contribution> entries_;
  std::vector<std::size_t> starts_;
};

// The scale of an axis: size ratio for a one-pixel source, otherwise the ratio
// that lays the first and last destination pixels over the source's.
float AxisScale(int sourceSize, int destinationSize);

}  // namespace vistrel

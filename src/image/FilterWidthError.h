#pragma once

#include "base/Error.h"

namespace vistrel {

// A filter width (or a scale) the resampling cannot work with. The problem
// is kept apart so that the interface can word the message in its own
// language; the message itself is the German one.
class FilterWidthError : public Error {
 public:
  enum class Problem {
    // A destination of no pixels: the filter would be divided by zero.
    ZeroScale,
    // Not a finite width, or a negative destination size.
    Invalid,
    // So wide that the weights would not fit in memory.
    TooLarge,
  };

  FilterWidthError(Problem problem, float filterWidth)
      : Error(GermanText(problem)), problem_(problem), filterWidth_(filterWidth) {}

  Problem problem() const { return problem_; }
  float filterWidth() const { return filterWidth_; }

 private:
  static const char* GermanText(Problem problem) {
    switch (problem) {
      case Problem::ZeroScale:
        return "Division durch Null";
      case Problem::Invalid:
        return "Ungültige Filterbreite";
      case Problem::TooLarge:
        return "Filterbreite zu groß";
    }
    return "Ungültige Filterbreite";
  }

  Problem problem_;
  float filterWidth_;
};

}  // namespace vistrel

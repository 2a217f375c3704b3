#pragma once

#include <string>

namespace vistrel {

// A number as the user sees it: at most 15 significant digits, no trailing
// zeros, the decimal separator of the current LC_NUMERIC locale. Magnitudes
// below 1e-4 or from 1e15 on are written with an exponent ("1E-5", "1.5E20").
std::string FormatGeneral(double value);

// The nearest integer, halves to the even neighbour (2.5 gives 2, 3.5 gives 4),
// whatever the floating-point rounding mode. Values beyond the range of long
// long are clamped to it; NaN gives 0.
long long RoundHalfEven(double value);

}  // namespace vistrel

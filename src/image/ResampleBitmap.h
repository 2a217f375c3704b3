#pragma once

#include "image/Bitmap.h"
#include "image/ContributionList.h"
#include "image/FilterTable.h"

namespace vistrel {

// How the work is done; never what comes out. Tests use it to compare paths.
struct ResampleTuning {
  bool allowAvx2 = true;
  int threads = 0;  // 0: one per core
};

// Scales source into destination, whose size the caller has set: a separable
// two-pass filtered resize (rows into a destination-wide intermediate image,
// then its columns). Both bitmaps end up with 24 bits per pixel, the source
// converted in place. Throws vistrel::Error with "Source bitmap too small"
// for a source without pixels, and errors for a destination without rows or
// a one-pixel destination axis from a larger source (a zero scale).
// normalization applies to the lists of both axes.
void ResampleBitmap(Bitmap& source, Bitmap& destination, FilterFunction filter, float filterWidth,
                    WeightNormalization normalization, const ResampleTuning& tuning = {});

}  // namespace vistrel

#pragma once

#include "image/Bitmap.h"
#include "image/ContributionList.h"
#include "image/FilterTable.h"
#include "image/ResampleTuning.h"

namespace vistrel {

// Scales source into destination, whose size the caller has set: a separable
// two-pass filtered resize (rows into a destination-wide intermediate image,
// then its columns), band by band of output rows. The source may have 24 or
// 32 bits per pixel and is left as it is (alpha is not read); the destination
// ends up with 24. Throws vistrel::Error with "Source bitmap too small" for a
// source without pixels, and errors for a destination without rows or a
// one-pixel destination axis from a larger source (a zero scale).
// normalization applies to the lists of both axes.
void ResampleBitmap(const Bitmap& source, Bitmap& destination, FilterFunction filter,
                    float filterWidth, WeightNormalization normalization,
                    const ResampleTuning& tuning = {});

}  // namespace vistrel

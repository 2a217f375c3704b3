#pragma once

#include "image/Bitmap.h"
#include "image/ContributionList.h"
#include "image/FilterTable.h"
#include "image/ResampleBitmap.h"

namespace vistrel {

// The resize of ResampleBitmap for a source that arrives in strips of rows,
// top-down, as a page too tall for one drawing does: each strip goes through
// the horizontal pass as it comes and can be dropped, so the whole source
// is never held, only the destination-wide intermediate image. The result
// is byte for byte that of ResampleBitmap on the whole source.
class StripResampler {
 public:
  // Throws vistrel::Error as ResampleBitmap does for the same sizes.
  StripResampler(int sourceWidth, int sourceHeight, int destinationWidth, int destinationHeight,
                 FilterFunction filter, float filterWidth, WeightNormalization normalization,
                 const ResampleTuning& tuning = {});

  // The next rows of the source, 24 or 32 bits (converted to 24 in place);
  // throws when they do not fit below the rows added before.
  void Add(Bitmap& rows);
  int rowsAdded() const { return added_; }
  // Once every row has been added, the destination with 24 bits per pixel.
  Bitmap Finish();

 private:
  int sourceWidth_;
  int sourceHeight_;
  int destinationWidth_;
  int destinationHeight_;
  FilterFunction filter_;
  float filterWidth_;
  WeightNormalization normalization_;
  ResampleTuning tuning_;
  ContributionList columns_;
  Bitmap intermediate_;
  int added_ = 0;
};

}  // namespace vistrel

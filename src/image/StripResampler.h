#pragma once

#include <cstdint>
#include <vector>

#include "image/Bitmap.h"
#include "image/ContributionList.h"
#include "image/FilterTable.h"
#include "image/ResampleBitmap.h"

namespace vistrel {

// The resize of ResampleBitmap for a source that arrives in strips of rows,
// top-down, as a page too tall for one drawing does. Each strip goes
// through the horizontal pass as it comes, and every output row whose
// source rows have all arrived is made at once; of the intermediate image
// only the rows later output rows still read are kept. So neither the
// source nor the whole intermediate image is ever held. The result is byte
// for byte that of ResampleBitmap on the whole source.
class StripResampler {
 public:
  // Throws vistrel::Error as ResampleBitmap does for the same sizes.
  StripResampler(int sourceWidth, int sourceHeight, int destinationWidth, int destinationHeight,
                 FilterFunction filter, float filterWidth, WeightNormalization normalization,
                 const ResampleTuning& tuning = {});

  // The next rows of the source, 24 or 32 bits (alpha is not read); throws
  // when they do not fit below the rows added before.
  void Add(const Bitmap& rows);
  int rowsAdded() const { return added_; }
  // Once every row has been added, the destination with 24 bits per pixel.
  Bitmap Finish();

 private:
  // Makes every output row whose source rows have arrived.
  void MakeReadyRows();

  int sourceWidth_;
  int sourceHeight_;
  ResampleTuning tuning_;
  ContributionList columns_;
  ContributionList rows_;
  // The highest source row each output row reads, and the lowest that it
  // or any output row after it reads.
  std::vector<std::int32_t> highest_;
  std::vector<std::int32_t> lowestFrom_;
  Bitmap destination_;
  // Rows [windowTop_, windowTop_ + windowRows_) of the intermediate image.
  Bitmap window_;
  int windowTop_ = 0;
  int windowRows_ = 0;
  int added_ = 0;
  int made_ = 0;  // output rows made so far
};

}  // namespace vistrel

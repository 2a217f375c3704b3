#include "image/StripResampler.h"

#include <algorithm>
#include <string>

#include "base/Error.h"
#include "base/ParallelFor.h"
#include "image/ResampleKernels.h"

namespace vistrel {

namespace {

// As in ResampleBitmap: below this many multiply-adds a pass runs on one thread.
constexpr long long kWorkPerThread = 4'000'000;

int ThreadsFor(long long outputBytes, const ContributionList& lists, int requested) {
  const double taps = lists.size() ? static_cast<double>(lists.entries()) / lists.size() : 0;
  if (static_cast<double>(outputBytes) * taps < kWorkPerThread) return 1;
  return requested;
}

int CheckedSourceWidth(int sourceWidth, int sourceHeight) {
  if (sourceWidth < 1 || sourceHeight < 1) throw Error("Source bitmap too small");
  return sourceWidth;
}

}  // namespace

StripResampler::StripResampler(int sourceWidth, int sourceHeight, int destinationWidth,
                               int destinationHeight, FilterFunction filter, float filterWidth,
                               WeightNormalization normalization, const ResampleTuning& tuning)
    : sourceWidth_(CheckedSourceWidth(sourceWidth, sourceHeight)),
      sourceHeight_(sourceHeight),
      destinationWidth_(destinationWidth),
      destinationHeight_(destinationHeight),
      filter_(filter),
      filterWidth_(filterWidth),
      normalization_(normalization),
      tuning_(tuning),
      columns_(sourceWidth, destinationWidth, AxisScale(sourceWidth, destinationWidth), filter,
               filterWidth, normalization) {
  if (destinationHeight < 1) throw Error("Zielbitmap ohne Zeilen");
  intermediate_ = Bitmap(destinationWidth, sourceHeight);
}

void StripResampler::Add(Bitmap& rows) {
  if (rows.width() != sourceWidth_ || rows.height() > sourceHeight_ - added_) {
    throw Error("Strip of " + std::to_string(rows.width()) + "x" + std::to_string(rows.height()) +
                " does not fit a source of " + std::to_string(sourceWidth_) + "x" +
                std::to_string(sourceHeight_) + " below row " + std::to_string(added_));
  }
  if (rows.empty()) return;
  rows.convertTo(PixelFormat::Bgr24);
  // The kernels write the rows they read at the same index; the strip's
  // part of the intermediate image is made apart and put in its place.
  Bitmap part(destinationWidth_, rows.height());
  const bool avx2 = tuning_.allowAvx2 && resample::HaveAvx2Fma();
  const int threads =
      ThreadsFor(static_cast<long long>(part.stride()) * rows.height(), columns_, tuning_.threads);
  ParallelFor(rows.height(), 8, threads, [&](int begin, int end) {
    if (avx2) {
      resample::HorizontalAvx2(rows, part, columns_, begin, end);
    } else {
      resample::HorizontalPlain(rows, part, columns_, begin, end);
    }
  });
  std::copy_n(part.data(), part.stride() * static_cast<std::size_t>(part.height()),
              intermediate_.row(added_));
  added_ += rows.height();
}

Bitmap StripResampler::Finish() {
  if (added_ != sourceHeight_) {
    throw Error("Only " + std::to_string(added_) + " of " + std::to_string(sourceHeight_) +
                " source rows arrived");
  }
  Bitmap destination(destinationWidth_, destinationHeight_);
  const ContributionList rows(sourceHeight_, destinationHeight_,
                              AxisScale(sourceHeight_, destinationHeight_), filter_, filterWidth_,
                              normalization_);
  const bool avx2 = tuning_.allowAvx2 && resample::HaveAvx2Fma();
  const int threads = ThreadsFor(static_cast<long long>(destination.stride()) * destinationHeight_,
                                 rows, tuning_.threads);
  ParallelFor(destinationHeight_, 1, threads, [&](int begin, int end) {
    if (avx2) {
      resample::VerticalAvx2(intermediate_, destination, rows, begin, end);
    } else {
      resample::VerticalPlain(intermediate_, destination, rows, begin, end);
    }
  });
  intermediate_ = Bitmap();
  return destination;
}

}  // namespace vistrel

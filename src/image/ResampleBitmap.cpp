#include "image/ResampleBitmap.h"

#include "base/Error.h"
#include "base/ParallelFor.h"
#include "image/ContributionList.h"
#include "image/ResampleKernels.h"

namespace vistrel {

namespace {

// Below this many multiply-adds (about a millisecond) a pass is not worth
// starting a thread.
constexpr long long kWorkPerThread = 4'000'000;

int ThreadsFor(long long outputBytes, const ContributionList& lists, int requested) {
  const double taps = lists.size() ? static_cast<double>(lists.entries()) / lists.size() : 0;
  if (static_cast<double>(outputBytes) * taps < kWorkPerThread) return 1;
  return requested;
}

}  // namespace

void ResampleBitmap(Bitmap& source, Bitmap& destination, FilterFunction filter, float filterWidth,
                    WeightNormalization normalization, const ResampleTuning& tuning) {
  const int sw = source.width();
  const int sh = source.height();
  if (sw < 1 || sh < 1) throw Error("Source bitmap too small");
  const int dw = destination.width();
  const int dh = destination.height();
  if (dh < 1) throw Error("Zielbitmap ohne Zeilen");

  Bitmap intermediate(dw, sh);
  const float xScale = AxisScale(sw, dw);
  const float yScale = AxisScale(sh, dh);
  source.convertTo(PixelFormat::Bgr24);
  destination.convertTo(PixelFormat::Bgr24);

  const bool avx2 = tuning.allowAvx2 && resample::HaveAvx2Fma();
  {
    const ContributionList columns(sw, dw, xScale, filter, filterWidth, normalization);
    const int threads =
        ThreadsFor(static_cast<long long>(intermediate.stride()) * sh, columns, tuning.threads);
    // Whole strips of eight rows per thread keep the vector path's strips full.
    ParallelFor(sh, 8, threads, [&](int begin, int end) {
      if (avx2) {
        resample::HorizontalAvx2(source, intermediate, columns, begin, end);
      } else {
        resample::HorizontalPlain(source, intermediate, columns, begin, end);
      }
    });
  }
  const ContributionList rows(sh, dh, yScale, filter, filterWidth, normalization);
  const int threads =
      ThreadsFor(static_cast<long long>(destination.stride()) * dh, rows, tuning.threads);
  ParallelFor(dh, 1, threads, [&](int begin, int end) {
    if (avx2) {
      resample::VerticalAvx2(intermediate, destination, rows, begin, end);
    } else {
      resample::VerticalPlain(intermediate, destination, rows, begin, end);
    }
  });
}

}  // namespace vistrel

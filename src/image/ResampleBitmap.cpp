#include "image/ResampleBitmap.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/Error.h"
#include "base/ParallelFor.h"
#include "image/ContributionList.h"
#include "image/ResamplePasses.h"

namespace vistrel {

namespace {

// Intermediate image per band: about what the second-level cache holds. A
// thumbnail of a screen-sized capture is one band; a tall page is cut into
// several, and its whole-height intermediate image is never made.
constexpr long long kBandBytes = 1024 * 1024;

// Output rows per band: as many as read about kBandBytes of intermediate rows.
int BandRows(int dw, int sh, int dh, const ResampleTuning& tuning) {
  const long long bytes = tuning.bandBytes > 0 ? tuning.bandBytes : kBandBytes;
  const long long imageRows = std::max(1LL, bytes / std::max(1LL, 3LL * dw));
  return static_cast<int>(std::clamp(imageRows * dh / sh, 1LL, static_cast<long long>(dh)));
}

}  // namespace

void ResampleBitmap(const Bitmap& source, Bitmap& destination, FilterFunction filter,
                    float filterWidth, WeightNormalization normalization,
                    const ResampleTuning& tuning) {
  const int sw = source.width();
  const int sh = source.height();
  if (sw < 1 || sh < 1) throw Error("Source bitmap too small");
  const int dw = destination.width();
  const int dh = destination.height();
  if (dh < 1) throw Error("Zielbitmap ohne Zeilen");

  const ContributionList columns(sw, dw, AxisScale(sw, dw), filter, filterWidth, normalization);
  const ContributionList rows(sh, dh, AxisScale(sh, dh), filter, filterWidth, normalization);
  // Every destination pixel is written below, so a 32-bit one is replaced
  // rather than converted.
  if (destination.format() != PixelFormat::Bgr24) destination = Bitmap(dw, dh);

  // The image rows each output row reads.
  std::vector<std::int32_t> lowest(static_cast<std::size_t>(dh));
  std::vector<std::int32_t> highest(static_cast<std::size_t>(dh));
  for (int i = 0; i < dh; ++i) {
    std::int32_t low = sh;
    std::int32_t high = -1;
    for (const Contribution* c = rows.begin(i); c != rows.end(i); ++c) {
      low = std::min(low, c->index);
      high = std::max(high, c->index);
    }
    lowest[static_cast<std::size_t>(i)] = low;
    highest[static_cast<std::size_t>(i)] = high;
  }

  // Output rows are made band by band: the horizontal pass makes only the
  // image rows a band reads, into a small intermediate image that the
  // vertical pass then reads from the cache, instead of a whole-height one
  // that goes out to memory and back. Rows two bands share are made twice,
  // the same both times, so the bytes never depend on the bands.
  const resample::Kernels kernels = resample::PickKernels(tuning);
  const int bandRows = BandRows(dw, sh, dh, tuning);
  const long long rowBytes = 3LL * dw;
  const int threads = std::max(resample::PassWork(rowBytes * sh, columns),
                               resample::PassWork(rowBytes * dh, rows)) < resample::kWorkPerThread
                          ? 1
                          : tuning.threads;
  ParallelFor(dh, bandRows, threads, [&](int begin, int end) {
    Bitmap band;  // every row a band reads is written first
    for (int b = begin; b < end; b += bandRows) {
      const int e = std::min(end, b + bandRows);
      std::int32_t low = sh;
      std::int32_t high = -1;
      for (int i = b; i < e; ++i) {
        low = std::min(low, lowest[static_cast<std::size_t>(i)]);
        high = std::max(high, highest[static_cast<std::size_t>(i)]);
      }
      if (high >= low) {
        if (band.height() < high - low + 1) {
          band = Bitmap(dw, high - low + 1, PixelFormat::Bgr24, Bitmap::Fill::None);
        }
        resample::Horizontal(kernels, source, band, columns, low, high + 1, low);
      }
      resample::Vertical(kernels, band, destination, rows, b, e, low);
    }
  });
}

}  // namespace vistrel

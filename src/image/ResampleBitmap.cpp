#include "image/ResampleBitmap.h"

#include "base/Error.h"
#include "base/ParallelFor.h"
#include "image/ContributionList.h"
#include "image/ResampleKernels.h"

namespace vistrel {

namespace {

// Below this many multiply-adds (about half a millisecond on the vector
// path) a pass is not worth starting a thread, least of all on a busy machine.
constexpr long long kWorkPerThread = 4'000'000;

int ThreadsFor(long long outputBytes, const ContributionList& lists, int requested) {
  const double taps = lists.size() ? static_cast<double>(lists.entries()) / lists.size() : 0;
  if (static_cast<double>(outputBytes) * taps < kWorkPerThread) return 1;
  return requested;
}

enum class Kernels { Plain, Avx2, Avx512 };

Kernels PickKernels(const ResampleTuning& tuning) {
  if (!tuning.allowAvx2) return Kernels::Plain;
  if (tuning.allowAvx512 && resample::HaveAvx512()) return Kernels::Avx512;
  return resample::HaveAvx2Fma() ? Kernels::Avx2 : Kernels::Plain;
}

// Rows a thread takes at least, whole strips of the widest vector path.
constexpr int kStripRows = 16;

}  // namespace

void ResampleBitmap(const Bitmap& source, Bitmap& destination, FilterFunction filter,
                    float filterWidth, const ResampleTuning& tuning) {
  const int sw = source.width();
  const int sh = source.height();
  if (sw < 1 || sh < 1) throw Error("Source bitmap too small");
  const int dw = destination.width();
  const int dh = destination.height();
  if (dh < 1) throw Error("Zielbitmap ohne Zeilen");

  // Every pixel of it is written by the first pass.
  Bitmap intermediate(dw, sh, PixelFormat::Bgr24, Bitmap::Fill::None);
  const float xScale = AxisScale(sw, dw);
  const float yScale = AxisScale(sh, dh);

  const Kernels kernels = PickKernels(tuning);
  {
    const ContributionList columns(sw, dw, xScale, filter, filterWidth);
    const int threads =
        ThreadsFor(static_cast<long long>(intermediate.stride()) * sh, columns, tuning.threads);
    // Whole strips per thread keep the vector paths' strips full.
    ParallelFor(sh, kStripRows, threads, [&](int begin, int end) {
      switch (kernels) {
        case Kernels::Avx512:
          resample::HorizontalAvx512(source, intermediate, columns, begin, end);
          break;
        case Kernels::Avx2:
          resample::HorizontalAvx2(source, intermediate, columns, begin, end);
          break;
        case Kernels::Plain:
          resample::HorizontalPlain(source, intermediate, columns, begin, end);
          break;
      }
    });
  }
  const ContributionList rows(sh, dh, yScale, filter, filterWidth);
  // Every destination pixel is written below, so a 32-bit one is replaced
  // rather than converted.
  if (destination.format() != PixelFormat::Bgr24) destination = Bitmap(dw, dh);
  const int threads =
      ThreadsFor(static_cast<long long>(destination.stride()) * dh, rows, tuning.threads);
  ParallelFor(dh, 1, threads, [&](int begin, int end) {
    switch (kernels) {
      case Kernels::Avx512:
        resample::VerticalAvx512(intermediate, destination, rows, begin, end);
        break;
      case Kernels::Avx2:
        resample::VerticalAvx2(intermediate, destination, rows, begin, end);
        break;
      case Kernels::Plain:
        resample::VerticalPlain(intermediate, destination, rows, begin, end);
        break;
    }
  });
}

}  // namespace vistrel

/*
 * Picks one kernel set, forwards both passes to it and estimates a pass's cost; ResampleBitmap
 * picks once, before its bands start, so they all run on the same kernels.
 */
#include "image/ResamplePasses.h"

#include "image/ResampleKernels.h"

namespace vistrel::resample {

Kernels PickKernels(const ResampleTuning& tuning) {
  // Refusing AVX2 also rules out AVX-512, whatever allowAvx512 says.
  if (!tuning.allowAvx2) return Kernels::Plain;
  if (tuning.allowAvx512 && HaveAvx512()) return Kernels::Avx512;
  return HaveAvx2Fma() ? Kernels::Avx2 : Kernels::Plain;
}

void Horizontal(Kernels kernels, const Bitmap& from, Bitmap& to, const ContributionList& lists,
                int rowBegin, int rowEnd, int toFirst) {
  switch (kernels) {
    case Kernels::Avx512:
      return HorizontalAvx512(from, to, lists, rowBegin, rowEnd, toFirst);
    case Kernels::Avx2:
      return HorizontalAvx2(from, to, lists, rowBegin, rowEnd, toFirst);
    case Kernels::Plain:
      return HorizontalPlain(from, to, lists, rowBegin, rowEnd, toFirst);
  }
}

// fromFirst must equal the toFirst the band was made with, or rows are read shifted.
void Vertical(Kernels kernels, const Bitmap& from, Bitmap& to, const ContributionList& lists,
              int rowBegin, int rowEnd, int fromFirst) {
  switch (kernels) {
    case Kernels::Avx512:
      return VerticalAvx512(from, to, lists, rowBegin, rowEnd, fromFirst);
    case Kernels::Avx2:
      return VerticalAvx2(from, to, lists, rowBegin, rowEnd, fromFirst);
    case Kernels::Plain:
      return VerticalPlain(from, to, lists, rowBegin, rowEnd, fromFirst);
  }
}

double PassWork(long long outputBytes, const ContributionList& lists) {
  // Average list length: 300 entries for 100 outputs are 3 taps, so 30,000 bytes count as 90,000
  // multiply-adds. An empty axis gives 0 instead of dividing by zero.
  const double taps = lists.size() ? static_cast<double>(lists.entries()) / lists.size() : 0;
  return static_cast<double>(outputBytes) * taps;
}

}  // namespace vistrel::resample

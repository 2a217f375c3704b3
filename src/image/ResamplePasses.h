#pragma once

#include "image/Bitmap.h"
#include "image/ContributionList.h"
#include "image/ResampleTuning.h"

namespace vistrel::resample {

// The kernels a resize runs on: the widest the processor has and the tuning
// allows. Every resize picks them here, so that all of them give the same
// bytes for the same tuning.
enum class Kernels { Plain, Avx2, Avx512 };
Kernels PickKernels(const ResampleTuning& tuning);

// The passes of ResampleKernels.h on the picked kernels, with their
// arguments.
void Horizontal(Kernels kernels, const Bitmap& from, Bitmap& to, const ContributionList& lists,
                int rowBegin, int rowEnd, int toFirst);
void Vertical(Kernels kernels, const Bitmap& from, Bitmap& to, const ContributionList& lists,
              int rowBegin, int rowEnd, int fromFirst);

// Below this many multiply-adds (about half a millisecond on the vector
// path) a pass is not worth starting a thread, least of all on a busy machine.
inline constexpr long long kWorkPerThread = 4'000'000;

// Multiply-adds of a pass that makes `outputBytes` from the lists.
double PassWork(long long outputBytes, const ContributionList& lists);

}  // namespace vistrel::resample

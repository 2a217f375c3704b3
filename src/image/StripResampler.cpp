#include "image/StripResampler.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/Error.h"
#include "base/ParallelFor.h"
#include "image/ResampleKernels.h"

namespace vistrel {

namespace {

// As in ResampleBitmap: below this many multiply-adds a pass runs on one
// thread, and the kernels are picked the same way, so the bytes match.
constexpr long long kWorkPerThread = 4'000'000;

int ThreadsFor(long long outputBytes, const ContributionList& lists, int requested) {
  const double taps = lists.size() ? static_cast<double>(lists.entries()) / lists.size() : 0;
  return static_cast<double>(outputBytes) * taps < kWorkPerThread ? 1 : requested;
}

void Horizontal(const ResampleTuning& tuning, const Bitmap& from, Bitmap& to,
                const ContributionList& lists, int rowBegin, int rowEnd, int toFirst) {
  if (tuning.allowAvx2 && tuning.allowAvx512 && resample::HaveAvx512()) {
    resample::HorizontalAvx512(from, to, lists, rowBegin, rowEnd, toFirst);
  } else if (tuning.allowAvx2 && resample::HaveAvx2Fma()) {
    resample::HorizontalAvx2(from, to, lists, rowBegin, rowEnd, toFirst);
  } else {
    resample::HorizontalPlain(from, to, lists, rowBegin, rowEnd, toFirst);
  }
}

void Vertical(const ResampleTuning& tuning, const Bitmap& from, Bitmap& to,
              const ContributionList& lists, int rowBegin, int rowEnd, int fromFirst) {
  if (tuning.allowAvx2 && tuning.allowAvx512 && resample::HaveAvx512()) {
    resample::VerticalAvx512(from, to, lists, rowBegin, rowEnd, fromFirst);
  } else if (tuning.allowAvx2 && resample::HaveAvx2Fma()) {
    resample::VerticalAvx2(from, to, lists, rowBegin, rowEnd, fromFirst);
  } else {
    resample::VerticalPlain(from, to, lists, rowBegin, rowEnd, fromFirst);
  }
}

int CheckedSourceWidth(int sourceWidth, int sourceHeight) {
  if (sourceWidth < 1 || sourceHeight < 1) throw Error("Source bitmap too small");
  return sourceWidth;
}

int CheckedDestinationHeight(int destinationHeight) {
  if (destinationHeight < 1) throw Error("Zielbitmap ohne Zeilen");
  return destinationHeight;
}

}  // namespace

StripResampler::StripResampler(int sourceWidth, int sourceHeight, int destinationWidth,
                               int destinationHeight, FilterFunction filter, float filterWidth,
                               WeightNormalization normalization, const ResampleTuning& tuning)
    : sourceWidth_(CheckedSourceWidth(sourceWidth, sourceHeight)),
      sourceHeight_(sourceHeight),
      tuning_(tuning),
      columns_(sourceWidth, destinationWidth, AxisScale(sourceWidth, destinationWidth), filter,
               filterWidth, normalization),
      rows_(sourceHeight, CheckedDestinationHeight(destinationHeight),
            AxisScale(sourceHeight, destinationHeight), filter, filterWidth, normalization),
      destination_(destinationWidth, destinationHeight, PixelFormat::Bgr24, Bitmap::Fill::None) {
  highest_.resize(static_cast<std::size_t>(destinationHeight));
  lowestFrom_.resize(static_cast<std::size_t>(destinationHeight) + 1, sourceHeight);
  for (int i = destinationHeight - 1; i >= 0; --i) {
    std::int32_t low = sourceHeight;
    std::int32_t high = -1;
    for (const Contribution* c = rows_.begin(i); c != rows_.end(i); ++c) {
      low = std::min(low, c->index);
      high = std::max(high, c->index);
    }
    highest_[static_cast<std::size_t>(i)] = high;
    lowestFrom_[static_cast<std::size_t>(i)] =
        std::min(low, lowestFrom_[static_cast<std::size_t>(i) + 1]);
  }
}

void StripResampler::Add(const Bitmap& rows) {
  if (rows.width() != sourceWidth_ || rows.height() > sourceHeight_ - added_) {
    throw Error("Strip of " + std::to_string(rows.width()) + "x" + std::to_string(rows.height()) +
                " does not fit a source of " + std::to_string(sourceWidth_) + "x" +
                std::to_string(sourceHeight_) + " below row " + std::to_string(added_));
  }
  if (rows.empty()) return;

  // Rows above what the output rows still to make read are dropped.
  const int keepFrom =
      std::max(windowTop_, std::min<int>(added_, lowestFrom_[static_cast<std::size_t>(made_)]));
  const int kept = windowTop_ + windowRows_ - keepFrom;
  const int needed = kept + rows.height();
  const std::size_t stride = static_cast<std::size_t>(destination_.width()) * 3;
  if (window_.height() < needed) {
    Bitmap larger(destination_.width(), needed, PixelFormat::Bgr24, Bitmap::Fill::None);
    if (kept > 0) {
      std::memcpy(larger.row(0), window_.row(keepFrom - windowTop_),
                  stride * static_cast<std::size_t>(kept));
    }
    window_ = std::move(larger);
  } else if (kept > 0 && keepFrom > windowTop_) {
    std::memmove(window_.row(0), window_.row(keepFrom - windowTop_),
                 stride * static_cast<std::size_t>(kept));
  }
  windowTop_ = keepFrom;
  windowRows_ = kept;

  // Strip row y is image row added_ + y, kept at window row
  // added_ + y - windowTop_.
  const int toFirst = windowTop_ - added_;
  const int threads =
      ThreadsFor(static_cast<long long>(stride) * rows.height(), columns_, tuning_.threads);
  ParallelFor(rows.height(), 16, threads, [&](int begin, int end) {
    Horizontal(tuning_, rows, window_, columns_, begin, end, toFirst);
  });
  windowRows_ += rows.height();
  added_ += rows.height();
  MakeReadyRows();
}

void StripResampler::MakeReadyRows() {
  int end = made_;
  while (end < destination_.height() && highest_[static_cast<std::size_t>(end)] < added_) ++end;
  if (end == made_) return;
  const int threads = ThreadsFor(static_cast<long long>(destination_.stride()) * (end - made_),
                                 rows_, tuning_.threads);
  const int first = made_;
  ParallelFor(end - first, 1, threads, [&](int begin, int stop) {
    Vertical(tuning_, window_, destination_, rows_, first + begin, first + stop, windowTop_);
  });
  made_ = end;
}

Bitmap StripResampler::Finish() {
  if (added_ != sourceHeight_ || made_ != destination_.height()) {
    throw Error("Only " + std::to_string(added_) + " of " + std::to_string(sourceHeight_) +
                " source rows arrived");
  }
  window_ = Bitmap();
  return std::move(destination_);
}

}  // namespace vistrel

/*
 * Resamples an image from strips of source rows. The constructor works out from the row
 * contributions when each output row can be made and which source rows later ones still read. Add
 * drops window rows no longer read, runs the horizontal pass on the strip into the space behind
 * the rest, and lets MakeReadyRows run the vertical pass for the output rows now complete. Between
 * calls the window ends just before source row added_, and made_ counts the output rows done.
 */
#include "image/StripResampler.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/Error.h"
#include "base/ParallelFor.h"
#include "image/ResamplePasses.h"

namespace vistrel {

namespace {

// A pass runs on one thread when it is too small to share.
int ThreadsFor(long long outputBytes, const ContributionList& lists, int requested) {
  return resample::PassWork(outputBytes, lists) < resample::kWorkPerThread ? 1 : requested;
}

// Runs in the initializer of sourceWidth_, the first member, so bad source sizes throw before the
// contribution lists are built.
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
  // The extra last entry serves Add once every output row is made: it lets all rows of the window
  // go.
  lowestFrom_.resize(static_cast<std::size_t>(destinationHeight) + 1, sourceHeight);
  // Backwards, so each entry takes in the minimum of the rows after it: lowest rows 4, 3, 5 give
  // 3, 3, 5. An output row without contributions keeps high at -1 and so never holds up the ones
  // after it.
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
  // Never negative, as the window ends at added_. With windowTop_ 10, windowRows_ 10, added_ 20
  // and row 16 the lowest still read, keepFrom is 16 and 4 rows stay; a strip of 8 then needs 12
  // rows and starts at window row 4.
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
    // The ranges overlap when more rows stay than are dropped, which memcpy does not allow.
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
  const resample::Kernels kernels = resample::PickKernels(tuning_);
  ParallelFor(rows.height(), 16, threads, [&](int begin, int end) {
    resample::Horizontal(kernels, rows, window_, columns_, begin, end, toFirst);
  });
  windowRows_ += rows.height();
  added_ += rows.height();
  // Needs the strip's rows in the window and added_ already moved on.
  MakeReadyRows();
}

void StripResampler::MakeReadyRows() {
  // Stops at the first output row still waiting, so rows are made in order without gaps. A row
  // whose highest source row is 7 is ready once added_ is 8.
  int end = made_;
  while (end < destination_.height() && highest_[static_cast<std::size_t>(end)] < added_) ++end;
  if (end == made_) return;
  const int threads = ThreadsFor(static_cast<long long>(destination_.stride()) * (end - made_),
                                 rows_, tuning_.threads);
  const int first = made_;
  const resample::Kernels kernels = resample::PickKernels(tuning_);
  ParallelFor(end - first, 1, threads, [&](int begin, int stop) {
    resample::Vertical(kernels, window_, destination_, rows_, first + begin, first + stop,
                       windowTop_);
  });
  made_ = end;
}

Bitmap StripResampler::Finish() {
  if (added_ != sourceHeight_ || made_ != destination_.height()) {
    throw Error("Only " + std::to_string(added_) + " of " + std::to_string(sourceHeight_) +
                " source rows arrived");
  }
  window_ = Bitmap();
  // The destination is moved out, which makes this the last call on the object.
  return std::move(destination_);
}

}  // namespace vistrel

#include "image/ColourReduction.h"

#include <algorithm>
#include <limits>

#include "base/Error.h"

namespace vistrel {

// Why this method: screenshots are mostly flat areas, text and a few dozen UI
// colours, with photographs and gradients here and there. Many pages have
// fewer than 256 colours, so those are kept exactly. Otherwise a median cut
// that always splits the box with the largest squared error, at the point
// that lowers it most, gives the flat colours of large areas their own
// entries and spends the rest on the photographs; a few k-means rounds then
// move each entry to the mean of the pixels it actually serves. No dithering:
// error diffusion sprinkles noise over flat areas and around letters, which
// hurts legibility and the GIF's LZW compression more than some banding in
// photographs hurts the picture.

namespace {

constexpr int kBits = 5;  // histogram precision per channel
constexpr int kBins = 1 << (3 * kBits);
constexpr int kKMeansRounds = 2;

struct Bin {
  std::uint64_t count = 0;
  std::uint64_t sum[3] = {0, 0, 0};  // red, green, blue
  std::uint64_t sumSquares = 0;
};

int BinOf(int red, int green, int blue) {
  return ((red >> (8 - kBits)) << (2 * kBits)) | ((green >> (8 - kBits)) << kBits) |
         (blue >> (8 - kBits));
}

int Coordinate(int bin, int axis) { return (bin >> ((2 - axis) * kBits)) & ((1 << kBits) - 1); }

struct Box {
  std::vector<int> bins;
  double count = 0;
  double sum[3] = {0, 0, 0};
  double sumSquares = 0;
  bool splittable = true;
  double error() const {
    if (count == 0) return 0;
    return sumSquares - (sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]) / count;
  }
};

Box MakeBox(std::vector<int> bins, const std::vector<Bin>& histogram) {
  Box box;
  box.bins = std::move(bins);
  for (int b : box.bins) {
    const Bin& bin = histogram[b];
    box.count += static_cast<double>(bin.count);
    for (int c = 0; c < 3; ++c) box.sum[c] += static_cast<double>(bin.sum[c]);
    box.sumSquares += static_cast<double>(bin.sumSquares);
  }
  return box;
}

// Splits a box between two histogram coordinates of one axis, choosing the
// axis and place that leave the least squared error. Returns false when the
// box cannot be split (all its bins share every coordinate).
bool SplitBox(const Box& box, const std::vector<Bin>& histogram, Box& low, Box& high) {
  constexpr int kSlots = 1 << kBits;
  double bestGain = -1;
  int bestAxis = -1, bestCut = -1;
  for (int axis = 0; axis < 3; ++axis) {
    double count[kSlots] = {};
    double sum[kSlots][3] = {};
    for (int b : box.bins) {
      const int slot = Coordinate(b, axis);
      count[slot] += static_cast<double>(histogram[b].count);
      for (int c = 0; c < 3; ++c) sum[slot][c] += static_cast<double>(histogram[b].sum[c]);
    }
    double leftCount = 0, left[3] = {0, 0, 0};
    for (int cut = 0; cut + 1 < kSlots; ++cut) {  // low half: slots 0 ... cut
      leftCount += count[cut];
      for (int c = 0; c < 3; ++c) left[c] += sum[cut][c];
      const double rightCount = box.count - leftCount;
      if (leftCount == 0 || rightCount == 0) continue;
      // Minimising the halves' error is maximising sum^2 / count of both.
      double gain = 0;
      for (int c = 0; c < 3; ++c) {
        const double right = box.sum[c] - left[c];
        gain += left[c] * left[c] / leftCount + right * right / rightCount;
      }
      if (gain > bestGain) {
        bestGain = gain;
        bestAxis = axis;
        bestCut = cut;
      }
    }
  }
  if (bestAxis < 0) return false;
  std::vector<int> lowBins, highBins;
  for (int b : box.bins) {
    (Coordinate(b, bestAxis) <= bestCut ? lowBins : highBins).push_back(b);
  }
  low = MakeBox(std::move(lowBins), histogram);
  high = MakeBox(std::move(highBins), histogram);
  return true;
}

int Nearest(const std::vector<std::array<double, 3>>& palette, const double colour[3]) {
  int best = 0;
  double bestDistance = std::numeric_limits<double>::max();
  for (std::size_t i = 0; i < palette.size(); ++i) {
    double d = 0;
    for (int c = 0; c < 3; ++c) d += (palette[i][c] - colour[c]) * (palette[i][c] - colour[c]);
    if (d < bestDistance) {
      bestDistance = d;
      best = static_cast<int>(i);
    }
  }
  return best;
}

// Up to `limit` distinct colours in an open-addressing set; false as soon as
// there are more.
bool CollectExactColours(const Bitmap& bitmap, int limit, IndexedImage& out) {
  constexpr std::uint32_t kEmpty = 0xffffffff;
  constexpr std::size_t kSlots = 1024;  // a power of two well above 256
  std::vector<std::uint32_t> keys(kSlots, kEmpty);
  std::vector<std::uint8_t> values(kSlots);
  const int step = bitmap.bytesPerPixel();
  std::uint32_t lastKey = kEmpty;
  std::uint8_t lastIndex = 0;
  std::size_t at = 0;
  for (int y = 0; y < bitmap.height(); ++y) {
    const std::uint8_t* p = bitmap.row(y);
    for (int x = 0; x < bitmap.width(); ++x, p += step) {
      const std::uint32_t key = p[2] << 16 | p[1] << 8 | p[0];
      if (key != lastKey) {  // runs of one colour are the common case
        std::size_t slot = (key * 2654435761u) & (kSlots - 1);
        while (keys[slot] != kEmpty && keys[slot] != key) slot = (slot + 1) & (kSlots - 1);
        if (keys[slot] == kEmpty) {
          if (static_cast<int>(out.palette.size()) == limit) return false;
          keys[slot] = key;
          values[slot] = static_cast<std::uint8_t>(out.palette.size());
          out.palette.push_back({p[2], p[1], p[0]});
        }
        lastKey = key;
        lastIndex = values[slot];
      }
      out.indices[at++] = lastIndex;
    }
  }
  return true;
}

}  // namespace

IndexedImage ReduceColours(const Bitmap& bitmap, int maxColours) {
  maxColours = std::clamp(maxColours, 2, 256);
  IndexedImage out;
  out.width = bitmap.width();
  out.height = bitmap.height();
  out.indices.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
  if (CollectExactColours(bitmap, maxColours, out)) return out;
  out.palette.clear();

  std::vector<Bin> histogram(kBins);
  const int step = bitmap.bytesPerPixel();
  for (int y = 0; y < bitmap.height(); ++y) {
    const std::uint8_t* p = bitmap.row(y);
    for (int x = 0; x < bitmap.width(); ++x, p += step) {
      Bin& bin = histogram[BinOf(p[2], p[1], p[0])];
      ++bin.count;
      bin.sum[0] += p[2];
      bin.sum[1] += p[1];
      bin.sum[2] += p[0];
      bin.sumSquares += p[2] * p[2] + p[1] * p[1] + p[0] * p[0];
    }
  }
  std::vector<int> used;
  for (int b = 0; b < kBins; ++b) {
    if (histogram[b].count) used.push_back(b);
  }

  std::vector<Box> boxes;
  boxes.push_back(MakeBox(std::move(used), histogram));
  while (static_cast<int>(boxes.size()) < maxColours) {
    std::size_t worst = boxes.size();
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      if (boxes[i].splittable && boxes[i].error() > 0 &&
          (worst == boxes.size() || boxes[i].error() > boxes[worst].error())) {
        worst = i;
      }
    }
    if (worst == boxes.size()) break;
    Box low, high;
    if (!SplitBox(boxes[worst], histogram, low, high)) {
      boxes[worst].splittable = false;
      continue;
    }
    boxes[worst] = std::move(low);
    boxes.push_back(std::move(high));
  }

  std::vector<std::array<double, 3>> palette;
  for (const Box& box : boxes) {
    palette.push_back({box.sum[0] / box.count, box.sum[1] / box.count, box.sum[2] / box.count});
  }

  // Each used bin goes to the palette entry nearest its mean colour; k-means
  // rounds then move the entries to the means of what they serve.
  std::vector<int> lookup(kBins, 0);
  for (int round = 0; round <= kKMeansRounds; ++round) {
    std::vector<std::array<double, 4>> totals(palette.size(), {0, 0, 0, 0});
    for (const Box& box : boxes) {
      for (int b : box.bins) {
        const Bin& bin = histogram[b];
        const double n = static_cast<double>(bin.count);
        const double mean[3] = {bin.sum[0] / n, bin.sum[1] / n, bin.sum[2] / n};
        lookup[b] = Nearest(palette, mean);
        auto& t = totals[lookup[b]];
        for (int c = 0; c < 3; ++c) t[c] += static_cast<double>(bin.sum[c]);
        t[3] += n;
      }
    }
    if (round == kKMeansRounds) break;
    for (std::size_t i = 0; i < palette.size(); ++i) {
      if (totals[i][3] > 0) {
        for (int c = 0; c < 3; ++c) palette[i][c] = totals[i][c] / totals[i][3];
      }
    }
  }

  for (const auto& entry : palette) {
    std::array<std::uint8_t, 3> colour;
    for (int c = 0; c < 3; ++c) {
      colour[c] = static_cast<std::uint8_t>(std::clamp(entry[c] + 0.5, 0.0, 255.0));
    }
    out.palette.push_back(colour);
  }
  std::size_t at = 0;
  for (int y = 0; y < bitmap.height(); ++y) {
    const std::uint8_t* p = bitmap.row(y);
    for (int x = 0; x < bitmap.width(); ++x, p += step) {
      out.indices[at++] = static_cast<std::uint8_t>(lookup[BinOf(p[2], p[1], p[0])]);
    }
  }
  return out;
}

}  // namespace vistrel

// The vector passes, written once over a vector width V and included only by
// the kernel files, each compiled with its own instruction sets. Everything
// here has internal linkage, so that no function compiled for the wider
// instructions can stand in for one of the narrower file.
//
// V provides: kRows (floats per vector, 8 or 16), Block, Zero(), Set1(w),
// Load(p) (aligned kRows floats), Fma(a, b, c), LoadBytes(p) (kRows bytes as
// floats) and StoreBytes(out, sum) (kRows sums as bytes, rounded like
// SumToByte).
#pragma once

#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "image/ResampleKernels.h"

namespace vistrel::resample {
namespace {

// Rows of a strip are filtered at once: a strip of kRows source rows is turned
// so that one channel of one column of all its rows is one vector of floats.
// Every tap is then three loads and three FMAs for kRows x 3 output bytes, and
// each lane still sums exactly the same products in the same order as the
// plain path. The turning itself works in groups of eight rows.
constexpr int kGroup = 8;

template <int Rows>
struct alignas(Rows * sizeof(float)) Lanes {
  float row[Rows];
};

// Transposes an 8 x 8 byte block given as eight 8-byte rows.
inline void Transpose8x8(const __m128i (&r)[8], __m128i (&c)[4]) {
  const __m128i t0 = _mm_unpacklo_epi8(r[0], r[1]);
  const __m128i t1 = _mm_unpacklo_epi8(r[2], r[3]);
  const __m128i t2 = _mm_unpacklo_epi8(r[4], r[5]);
  const __m128i t3 = _mm_unpacklo_epi8(r[6], r[7]);
  const __m128i u0 = _mm_unpacklo_epi16(t0, t1);
  const __m128i u1 = _mm_unpackhi_epi16(t0, t1);
  const __m128i u2 = _mm_unpacklo_epi16(t2, t3);
  const __m128i u3 = _mm_unpackhi_epi16(t2, t3);
  // Each result holds two columns, eight bytes each.
  c[0] = _mm_unpacklo_epi32(u0, u2);
  c[1] = _mm_unpackhi_epi32(u0, u2);
  c[2] = _mm_unpacklo_epi32(u1, u3);
  c[3] = _mm_unpackhi_epi32(u1, u3);
}

inline __m128i Load8(const std::uint8_t* p) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

inline __m256 EightFloats(__m128i eightBytes) {
  return _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(eightBytes));
}

// The source is read once, from memory: the next strip's bytes at the same
// place are asked for while this strip is worked on, so that they arrive
// meanwhile.
inline void Prefetch(const std::uint8_t* const* next, std::size_t offset) {
  for (int r = 0; r < kGroup; ++r) {
    _mm_prefetch(reinterpret_cast<const char*>(next[r] + offset), _MM_HINT_T0);
  }
}

// Turns pixels [first, last) of eight 24-bit rows into eight lanes of the
// strip from `strip` on, whose entries are `rows` floats apart: entry k holds
// byte k of the rows, counted from pixel `first`.
void TurnBgr24(const std::uint8_t* const* in, const std::uint8_t* const* next, int first, int last,
               float* strip, int rows) {
  const std::size_t start = 3 * static_cast<std::size_t>(first);
  std::size_t x = start;
  const std::size_t end = 3 * static_cast<std::size_t>(last);
  for (; x + 8 <= end; x += 8) {
    if (x % 64 < 8) Prefetch(next, x);
    __m128i r8[8];
    for (int r = 0; r < kGroup; ++r) r8[r] = Load8(in[r] + x);
    __m128i c[4];
    Transpose8x8(r8, c);
    for (int k = 0; k < 4; ++k) {
      _mm256_store_ps(strip + (x - start + 2 * k) * rows, EightFloats(c[k]));
      _mm256_store_ps(strip + (x - start + 2 * k + 1) * rows, EightFloats(_mm_srli_si128(c[k], 8)));
    }
  }
  for (; x < end; ++x) {
    for (int r = 0; r < kGroup; ++r) strip[(x - start) * rows + r] = in[r][x];
  }
}

// Stores blue, green and red of one column of eight 32-bit pixels.
inline void StoreChannels(__m256i pixels, float* out, int rows) {
  const __m256i low = _mm256_set1_epi32(0xff);
  _mm256_store_ps(out, _mm256_cvtepi32_ps(_mm256_and_si256(pixels, low)));
  _mm256_store_ps(out + rows,
                  _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(pixels, 8), low)));
  _mm256_store_ps(out + 2 * rows,
                  _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(pixels, 16), low)));
}

// Turns pixels [first, last) of eight 32-bit rows, leaving alpha out: entry
// 3 * (x - first) + channel holds that channel of pixel x of the rows. Eight pixels of
// eight rows are one 8 x 8 transpose of 32-bit words, then each channel is
// masked out.
void TurnBgra32(const std::uint8_t* const* in, const std::uint8_t* const* next, int first, int last,
                float* strip, int rows) {
  int x = first;
  for (; x + 8 <= last; x += 8) {
    if (x % 16 == 0) Prefetch(next, 4 * static_cast<std::size_t>(x));
    __m256i v[8];
    for (int r = 0; r < kGroup; ++r) {
      v[r] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in[r] + 4 * x));
    }
    // Pairs of rows, then quads, each 128-bit half on its own.
    __m256i t[8];
    for (int r = 0; r < 8; r += 2) {
      t[r] = _mm256_unpacklo_epi32(v[r], v[r + 1]);
      t[r + 1] = _mm256_unpackhi_epi32(v[r], v[r + 1]);
    }
    __m256i q[8];
    for (int half = 0; half < 2; ++half) {
      const int b = 4 * half;
      q[b + 0] = _mm256_unpacklo_epi64(t[b + 0], t[b + 2]);  // pixels 0 and 4
      q[b + 1] = _mm256_unpackhi_epi64(t[b + 0], t[b + 2]);  // 1 and 5
      q[b + 2] = _mm256_unpacklo_epi64(t[b + 1], t[b + 3]);  // 2 and 6
      q[b + 3] = _mm256_unpackhi_epi64(t[b + 1], t[b + 3]);  // 3 and 7
    }
    float* out = strip + 3 * static_cast<std::size_t>(x - first) * rows;
    for (int p = 0; p < 4; ++p) {
      StoreChannels(_mm256_permute2x128_si256(q[p], q[4 + p], 0x20), out + 3 * p * rows, rows);
      StoreChannels(_mm256_permute2x128_si256(q[p], q[4 + p], 0x31), out + 3 * (p + 4) * rows,
                    rows);
    }
  }
  for (; x < last; ++x) {
    for (int c = 0; c < 3; ++c) {
      for (int r = 0; r < kGroup; ++r) {
        strip[(3 * static_cast<std::size_t>(x - first) + c) * rows + r] = in[r][4 * x + c];
      }
    }
  }
}

using TurnFunction = void (*)(const std::uint8_t* const*, const std::uint8_t* const*, int, int,
                              float*, int);

// A contribution as the vector path reads it: where the pixel's lanes start
// in the strip, in floats, and the weight.
struct StripTap {
  std::uint32_t offset;
  float weight;
};

// Pixels turned at a time, a multiple of 8.
constexpr int kTurnStep = 32;

// Longest list whose loop is unrolled at its fixed length.
constexpr int kMaxFixedTaps = 32;

// The lists of one axis as the horizontal pass reads them: every list padded
// to the longest with weight 0 on a pixel it already reads (fma(v, 0, s) is s
// for any byte v, so the sums stay the plain path's), so that every output runs
// the same loop, which the processor then predicts; and for each output, how
// many source pixels it and the ones before it read, so that a strip is turned
// only as far as the next output needs.
//
// The turned pixels live in a ring of `ring` pixels (pixel x in slot x mod
// ring), just large enough for every output's window, so that the sums read
// what was just written, still in the first-level cache, whatever the width.
// What each output reads: how many pixels it and the ones before it need,
// its lowest pixel and the pixel its padding reads.
struct OutputReach {
  std::int32_t needed;
  std::int32_t lowest;
  std::int32_t padding;
};

// Vectors here hold only types of this file's own: a library function made
// for them cannot be picked by the linker for another file, which may run on
// a processor without these instructions.
struct StripTaps {
  std::vector<StripTap> taps;
  std::vector<OutputReach> reach;
  int perOutput = 0;
  int ring = 0;
};

inline int TurnedFor(int needed, int pixels) {
  return std::min(pixels, (needed + kTurnStep - 1) / kTurnStep * kTurnStep);
}

StripTaps PadTaps(const ContributionList& lists, int width, int pixels, int rows) {
  StripTaps result;
  for (int i = 0; i < width; ++i) result.perOutput = std::max(result.perOutput, lists.count(i));
  result.reach.resize(static_cast<std::size_t>(width));
  // The padding of an empty list reads the last pixel needed before it (or
  // pixel 0), which is then turned like any other.
  int most = 0;
  for (int i = 0; i < width; ++i) {
    std::int32_t low = lists.count(i) ? lists.begin(i)->index : std::max(most - 1, 0);
    std::int32_t high = low;
    for (const Contribution* c = lists.begin(i); c != lists.end(i); ++c) {
      low = std::min(low, c->index);
      high = std::max(high, c->index);
    }
    most = std::max(most, high + 1);
    result.reach[static_cast<std::size_t>(i)] = {most, low,
                                                 lists.count(i) ? (lists.end(i) - 1)->index : low};
  }
  // Pixels the ring must hold while output i is summed: from its lowest up to
  // all that is turned by then, which is what the output after it needs too
  // (outputs are summed in pairs).
  int span = 1;
  for (int i = 0; i < width; ++i) {
    const int pairEnd = std::min(i + 1, width - 1);
    span =
        std::max(span, TurnedFor(result.reach[static_cast<std::size_t>(pairEnd)].needed, pixels) -
                           result.reach[static_cast<std::size_t>(i)].lowest);
  }
  result.ring = std::min(pixels, (span + kTurnStep - 1) / kTurnStep * kTurnStep);

  const auto offset = [&](std::int32_t index) {
    return static_cast<std::uint32_t>(3 * rows) * static_cast<std::uint32_t>(index % result.ring);
  };
  result.taps.reserve(static_cast<std::size_t>(width) * result.perOutput);
  for (int i = 0; i < width; ++i) {
    for (const Contribution* c = lists.begin(i); c != lists.end(i); ++c) {
      result.taps.push_back({offset(c->index), c->weight});
    }
    for (int k = lists.count(i); k < result.perOutput; ++k) {
      result.taps.push_back({offset(result.reach[static_cast<std::size_t>(i)].padding), 0.0f});
    }
  }
  return result;
}

// What one strip is read from: its rows, the next strip's rows (to prefetch)
// and the turned lanes. `whole` turns all rows of the strip at once where the
// vector width has a way of its own, `turn` each group of eight otherwise.
template <int Rows>
struct StripSource {
  using WholeTurn = void (*)(const std::uint8_t* const*, const std::uint8_t* const*, int, int,
                             float*);
  const std::uint8_t* in[Rows];
  const std::uint8_t* next[Rows];
  TurnFunction turn;
  WholeTurn whole;
  int pixels;
  int ring;
  Lanes<Rows>* lanes;

  void Turn(int first, int last) const {
    while (first < last) {
      const int slot = first % ring;
      const int upTo = std::min(last, first + (ring - slot));
      float* to = lanes[3 * static_cast<std::size_t>(slot)].row;
      if (whole) {
        whole(in, next, first, upTo, to);
      } else {
        for (int group = 0; group < Rows; group += kGroup) {
          turn(in + group, next + group, first, upTo, to + group, Rows);
        }
      }
      first = upTo;
    }
  }
};

// Filters one strip into `out`, column-major: for output pixel i and channel
// c, the Rows bytes at out + (3 * i + c) * Rows. Taps is the fixed list
// length, or 0 to read it from `padded`.
template <typename V, int Taps>
void FilterStrip(const StripTaps& padded, int width, const StripSource<V::kRows>& source,
                 std::uint8_t* out) {
  constexpr int kRows = V::kRows;
  const int count = Taps > 0 ? Taps : padded.perOutput;
  const float* lanes = source.lanes[0].row;
  const StripTap* t = padded.taps.data();
  int turned = 0;
  const auto turnFor = [&](int i) {
    const int needed = padded.reach[static_cast<std::size_t>(i)].needed;
    if (needed > turned) {
      const int upTo = TurnedFor(needed, source.pixels);
      source.Turn(turned, upTo);
      turned = upTo;
    }
  };
  // Two outputs at a time: six independent chains of multiply-adds hide
  // their latency.
  int i = 0;
  for (; i + 1 < width; i += 2, out += 6 * kRows, t += 2 * count) {
    turnFor(i + 1);
    const StripTap* u = t + count;
    auto blue = V::Zero(), green = V::Zero(), red = V::Zero();
    auto blue2 = V::Zero(), green2 = V::Zero(), red2 = V::Zero();
    for (int k = 0; k < count; ++k) {
      const float* pixel = lanes + t[k].offset;
      const float* pixel2 = lanes + u[k].offset;
      const auto weight = V::Set1(t[k].weight);
      const auto weight2 = V::Set1(u[k].weight);
      blue = V::Fma(V::Load(pixel), weight, blue);
      green = V::Fma(V::Load(pixel + kRows), weight, green);
      red = V::Fma(V::Load(pixel + 2 * kRows), weight, red);
      blue2 = V::Fma(V::Load(pixel2), weight2, blue2);
      green2 = V::Fma(V::Load(pixel2 + kRows), weight2, green2);
      red2 = V::Fma(V::Load(pixel2 + 2 * kRows), weight2, red2);
    }
    V::StoreBytes(out, blue);
    V::StoreBytes(out + kRows, green);
    V::StoreBytes(out + 2 * kRows, red);
    V::StoreBytes(out + 3 * kRows, blue2);
    V::StoreBytes(out + 4 * kRows, green2);
    V::StoreBytes(out + 5 * kRows, red2);
  }
  if (i < width) {
    turnFor(i);
    auto blue = V::Zero(), green = V::Zero(), red = V::Zero();
    for (int k = 0; k < count; ++k) {
      const float* pixel = lanes + t[k].offset;
      const auto weight = V::Set1(t[k].weight);
      blue = V::Fma(V::Load(pixel), weight, blue);
      green = V::Fma(V::Load(pixel + kRows), weight, green);
      red = V::Fma(V::Load(pixel + 2 * kRows), weight, red);
    }
    V::StoreBytes(out, blue);
    V::StoreBytes(out + kRows, green);
    V::StoreBytes(out + 2 * kRows, red);
  }
}

template <typename V>
using FilterStripFunction = void (*)(const StripTaps&, int, const StripSource<V::kRows>&,
                                     std::uint8_t*);

template <typename V, int... N>
FilterStripFunction<V> PickFilterStrip(int taps, std::integer_sequence<int, N...>) {
  FilterStripFunction<V> chosen = &FilterStrip<V, 0>;
  ((taps == N + 1 ? (chosen = &FilterStrip<V, N + 1>, 0) : 0), ...);
  return chosen;
}

// Writes `rows` rows of a column-major result (Rows bytes per column) back as
// rows, eight by eight.
template <int Rows>
void StoreRows(const std::uint8_t* result, std::size_t outBytes, std::uint8_t* const* dst,
               int rows) {
  for (int group = 0; group < rows; group += kGroup) {
    const int count = std::min(kGroup, rows - group);
    std::uint8_t* const* d = dst + group;
    std::size_t k = 0;
    for (; k + 8 <= outBytes; k += 8) {
      __m128i c8[8];
      for (int j = 0; j < 8; ++j) c8[j] = Load8(result + (k + j) * Rows + group);
      __m128i r4[4];
      Transpose8x8(c8, r4);
      if (count == kGroup) {
        for (int r = 0; r < kGroup; r += 2) {
          _mm_storel_epi64(reinterpret_cast<__m128i*>(d[r] + k), r4[r / 2]);
          // Rows start at any byte; _mm_storeh_pd would store through a
          // double*, which must be aligned, where this builtin need not be.
          _mm_storeh_pi(reinterpret_cast<__m64*>(d[r + 1] + k), _mm_castsi128_ps(r4[r / 2]));
        }
        continue;
      }
      for (int r = 0; r < count; ++r) {
        const __m128i v = (r & 1) ? _mm_srli_si128(r4[r / 2], 8) : r4[r / 2];
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d[r] + k), v);
      }
    }
    for (; k < outBytes; ++k) {
      for (int r = 0; r < count; ++r) d[r][k] = result[k * Rows + group + r];
    }
  }
}

template <typename V>
void HorizontalPass(const Bitmap& from, Bitmap& to, const ContributionList& lists, int rowBegin,
                    int rowEnd, int toFirst) {
  constexpr int kRows = V::kRows;
  const std::size_t outBytes = to.stride();
  const int width = to.width();
  const StripTaps padded = PadTaps(lists, width, from.width(), kRows);
  const FilterStripFunction<V> filterStrip =
      PickFilterStrip<V>(padded.perOutput, std::make_integer_sequence<int, kMaxFixedTaps>());
  // Only turned pixels are read, so the strip need not be filled first.
  const std::unique_ptr<Lanes<kRows>[]> lanes(
      new Lanes<kRows>[3 * static_cast<std::size_t>(padded.ring)]);
  StripSource<kRows> source{};
  source.turn = from.format() == PixelFormat::Bgra32 ? &TurnBgra32 : &TurnBgr24;
  if constexpr (requires { &V::TurnBgra32Strip; }) {
    if (from.format() == PixelFormat::Bgra32) source.whole = &V::TurnBgra32Strip;
  }
  source.pixels = from.width();
  source.ring = padded.ring;
  source.lanes = lanes.get();
  const std::unique_ptr<std::uint8_t[]> result(new std::uint8_t[outBytes * kRows + 8]);

  for (int y0 = rowBegin; y0 < rowEnd; y0 += kRows) {
    const int rows = std::min(kRows, rowEnd - y0);
    for (int r = 0; r < kRows; ++r) {
      source.in[r] = from.row(y0 + std::min(r, rows - 1));
      source.next[r] = from.row(std::min(y0 + kRows + r, rowEnd - 1));
    }
    filterStrip(padded, width, source, result.get());
    std::uint8_t* dst[kRows];
    for (int r = 0; r < rows; ++r) dst[r] = to.row(y0 + r - toFirst);
    StoreRows<kRows>(result.get(), outBytes, dst, rows);
  }
}

template <typename V>
void VerticalPass(const Bitmap& from, Bitmap& to, const ContributionList& lists, int rowBegin,
                  int rowEnd, int fromFirst) {
  constexpr int kRows = V::kRows;
  const std::size_t bytes = to.stride();
  for (int i = rowBegin; i < rowEnd; ++i) {
    std::uint8_t* out = to.row(i);
    const Contribution* first = lists.begin(i);
    const Contribution* last = lists.end(i);
    std::size_t k = 0;
    // Four vectors at a time: four independent chains hide the FMA latency.
    for (; k + 4 * kRows <= bytes; k += 4 * kRows) {
      auto s0 = V::Zero(), s1 = V::Zero(), s2 = V::Zero(), s3 = V::Zero();
      for (const Contribution* c = first; c != last; ++c) {
        const std::uint8_t* p = from.row(c->index - fromFirst) + k;
        const auto w = V::Set1(c->weight);
        s0 = V::Fma(V::LoadBytes(p), w, s0);
        s1 = V::Fma(V::LoadBytes(p + kRows), w, s1);
        s2 = V::Fma(V::LoadBytes(p + 2 * kRows), w, s2);
        s3 = V::Fma(V::LoadBytes(p + 3 * kRows), w, s3);
      }
      V::StoreBytes(out + k, s0);
      V::StoreBytes(out + k + kRows, s1);
      V::StoreBytes(out + k + 2 * kRows, s2);
      V::StoreBytes(out + k + 3 * kRows, s3);
    }
    for (; k + kRows <= bytes; k += kRows) {
      auto s = V::Zero();
      for (const Contribution* c = first; c != last; ++c) {
        s = V::Fma(V::LoadBytes(from.row(c->index - fromFirst) + k), V::Set1(c->weight), s);
      }
      V::StoreBytes(out + k, s);
    }
    for (; k < bytes; ++k) {
      float sum = 0.0f;
      for (const Contribution* c = first; c != last; ++c) {
        sum = _mm_cvtss_f32(_mm_fmadd_ss(_mm_set_ss(from.row(c->index - fromFirst)[k]),
                                         _mm_set_ss(c->weight), _mm_set_ss(sum)));
      }
      out[k] = SumToByte(sum);
    }
  }
}

}  // namespace
}  // namespace vistrel::resample

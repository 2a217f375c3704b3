// Compiled with -mavx2 -mfma; nothing here may run before HaveAvx2Fma() said yes.
#include "image/ResampleKernels.h"

#if defined(__AVX2__) && defined(__FMA__)
#include <immintrin.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace vistrel::resample {

namespace {

// Eight rows are filtered at once: a strip of eight source rows is turned so
// that one channel of one column of all eight rows is one vector of floats.
// Every tap is then three loads and three FMAs for 8 x 3 output bytes, and each
// lane still sums exactly the same products in the same order as the plain path.
constexpr int kStrip = 8;

using Block = __m256;

// One channel of one column of the strip, eight rows, as stored.
struct alignas(32) Lanes {
  float row[kStrip];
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

inline Block ToFloats(__m128i eightBytes) {
  return _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(eightBytes));
}

// Sum to byte for eight lanes: min(255, x) keeps NaN as NaN, which the
// conversion turns into INT_MIN and the saturating packs into 0, like the
// plain path; the conversion rounds halves to even.
inline __m128i ToBytes(Block sum) {
  const __m256i ints = _mm256_cvtps_epi32(_mm256_min_ps(_mm256_set1_ps(255.0f), sum));
  const __m128i words =
      _mm_packus_epi32(_mm256_castsi256_si128(ints), _mm256_extracti128_si256(ints, 1));
  return _mm_packus_epi16(words, words);
}

// The source is read once, from memory: the next strip's bytes at the same
// place are asked for while this strip is worked on, so that they arrive
// meanwhile.
inline void Prefetch(const std::uint8_t* const* next, std::size_t offset) {
  for (int r = 0; r < kStrip; ++r) {
    _mm_prefetch(reinterpret_cast<const char*>(next[r] + offset), _MM_HINT_T0);
  }
}

// Turns pixels [first, last) of a strip of 24-bit rows: strip[k] holds byte
// k of the eight rows.
void TurnBgr24(const std::uint8_t* const* in, const std::uint8_t* const* next, int first, int last,
               Lanes* strip) {
  std::size_t x = 3 * static_cast<std::size_t>(first);
  const std::size_t end = 3 * static_cast<std::size_t>(last);
  for (; x + 8 <= end; x += 8) {
    if (x % 64 < 8) Prefetch(next, x);
    __m128i r8[8];
    for (int r = 0; r < kStrip; ++r) r8[r] = Load8(in[r] + x);
    __m128i c[4];
    Transpose8x8(r8, c);
    for (int k = 0; k < 4; ++k) {
      _mm256_store_ps(strip[x + 2 * k].row, ToFloats(c[k]));
      _mm256_store_ps(strip[x + 2 * k + 1].row, ToFloats(_mm_srli_si128(c[k], 8)));
    }
  }
  for (; x < end; ++x) {
    for (int r = 0; r < kStrip; ++r) strip[x].row[r] = in[r][x];
  }
}

// Stores blue, green and red of one column of eight 32-bit pixels.
inline void StoreChannels(__m256i pixels, Lanes* out) {
  const __m256i low = _mm256_set1_epi32(0xff);
  _mm256_store_ps(out[0].row, _mm256_cvtepi32_ps(_mm256_and_si256(pixels, low)));
  _mm256_store_ps(out[1].row,
                  _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(pixels, 8), low)));
  _mm256_store_ps(out[2].row,
                  _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(pixels, 16), low)));
}

// Turns pixels [first, last) of a strip of 32-bit rows, leaving alpha out:
// strip[3 * x + channel] holds that channel of pixel x of the eight rows.
// Eight pixels of eight rows are one 8 x 8 transpose of 32-bit words, then
// each channel is masked out.
void TurnBgra32(const std::uint8_t* const* in, const std::uint8_t* const* next, int first, int last,
                Lanes* strip) {
  int x = first;
  for (; x + 8 <= last; x += 8) {
    if (x % 16 == 0) Prefetch(next, 4 * static_cast<std::size_t>(x));
    __m256i v[8];
    for (int r = 0; r < kStrip; ++r) {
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
    Lanes* out = strip + 3 * static_cast<std::size_t>(x);
    for (int p = 0; p < 4; ++p) {
      StoreChannels(_mm256_permute2x128_si256(q[p], q[4 + p], 0x20), out + 3 * p);
      StoreChannels(_mm256_permute2x128_si256(q[p], q[4 + p], 0x31), out + 3 * (p + 4));
    }
  }
  for (; x < last; ++x) {
    for (int c = 0; c < 3; ++c) {
      for (int r = 0; r < kStrip; ++r) strip[3 * x + c].row[r] = in[r][4 * x + c];
    }
  }
}

// For each output pixel, how many source pixels it and the ones before it
// read, so that a strip is turned only as far as the next output needs and
// the sums read what was just written, still in the first-level cache.
std::vector<int> PixelsNeeded(const ContributionList& lists, int width) {
  std::vector<int> needed(static_cast<std::size_t>(width));
  int most = 0;
  for (int i = 0; i < width; ++i) {
    for (const Contribution* c = lists.begin(i); c != lists.end(i); ++c) {
      most = std::max(most, c->index + 1);
    }
    needed[static_cast<std::size_t>(i)] = most;
  }
  return needed;
}

// A contribution as the vector path reads it: where the pixel's lanes start
// in the strip, in floats, and the weight.
struct StripTap {
  std::uint32_t offset;
  float weight;
};

// Pixels turned at a time, a multiple of 8.
constexpr int kTurnStep = 32;

}  // namespace

bool HaveAvx2Fma() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

void HorizontalAvx2(const Bitmap& from, Bitmap& to, const ContributionList& lists, int rowBegin,
                    int rowEnd) {
  const int pixels = from.width();
  const std::size_t outBytes = to.stride();
  const int width = to.width();
  const auto turn = from.format() == PixelFormat::Bgra32 ? &TurnBgra32 : &TurnBgr24;
  const std::vector<int> needed = PixelsNeeded(lists, width);
  // Only turned pixels are read, so the strip need not be filled first.
  const std::unique_ptr<Lanes[]> strip(new Lanes[3 * static_cast<std::size_t>(pixels)]);
  const float* lanes = strip[0].row;
  // The lists with each index turned into where its pixel's lanes start.
  std::vector<StripTap> taps;
  std::vector<std::size_t> starts;
  taps.reserve(lists.entries());
  starts.reserve(static_cast<std::size_t>(width) + 1);
  for (int i = 0; i < width; ++i) {
    starts.push_back(taps.size());
    for (const Contribution* c = lists.begin(i); c != lists.end(i); ++c) {
      taps.push_back({3 * kStrip * static_cast<std::uint32_t>(c->index), c->weight});
    }
  }
  starts.push_back(taps.size());
  std::vector<std::uint8_t> result(outBytes * kStrip + 8);

  for (int y0 = rowBegin; y0 < rowEnd; y0 += kStrip) {
    const int rows = std::min(kStrip, rowEnd - y0);
    const std::uint8_t* in[kStrip];
    const std::uint8_t* next[kStrip];
    for (int r = 0; r < kStrip; ++r) {
      in[r] = from.row(y0 + std::min(r, rows - 1));
      next[r] = from.row(std::min(y0 + kStrip + r, rowEnd - 1));
    }

    // result[(3 * i + channel) * 8 + row]: column-major, turned back below.
    std::uint8_t* out = result.data();
    int turned = 0;
    for (int i = 0; i < width; ++i, out += 3 * kStrip) {
      if (needed[static_cast<std::size_t>(i)] > turned) {
        const int upTo = std::min(
            pixels, (needed[static_cast<std::size_t>(i)] + kTurnStep - 1) / kTurnStep * kTurnStep);
        turn(in, next, turned, upTo, strip.get());
        turned = upTo;
      }
      Block blue = _mm256_setzero_ps(), green = _mm256_setzero_ps(), red = _mm256_setzero_ps();
      const StripTap* end = taps.data() + starts[static_cast<std::size_t>(i) + 1];
      for (const StripTap* t = taps.data() + starts[static_cast<std::size_t>(i)]; t != end; ++t) {
        const float* pixel = lanes + t->offset;
        const Block weight = _mm256_set1_ps(t->weight);
        blue = _mm256_fmadd_ps(_mm256_load_ps(pixel), weight, blue);
        green = _mm256_fmadd_ps(_mm256_load_ps(pixel + kStrip), weight, green);
        red = _mm256_fmadd_ps(_mm256_load_ps(pixel + 2 * kStrip), weight, red);
      }
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out), ToBytes(blue));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 8), ToBytes(green));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), ToBytes(red));
    }

    // Turn the result back into rows.
    std::uint8_t* dst[kStrip];
    for (int r = 0; r < rows; ++r) dst[r] = to.row(y0 + r);
    std::size_t k = 0;
    for (; k + 8 <= outBytes; k += 8) {
      __m128i c8[8];
      for (int j = 0; j < 8; ++j) c8[j] = Load8(result.data() + (k + j) * kStrip);
      __m128i r4[4];
      Transpose8x8(c8, r4);
      if (rows == kStrip) {
        for (int r = 0; r < kStrip; r += 2) {
          _mm_storel_epi64(reinterpret_cast<__m128i*>(dst[r] + k), r4[r / 2]);
          _mm_storeh_pd(reinterpret_cast<double*>(dst[r + 1] + k), _mm_castsi128_pd(r4[r / 2]));
        }
        continue;
      }
      for (int r = 0; r < rows; ++r) {
        const __m128i v = (r & 1) ? _mm_srli_si128(r4[r / 2], 8) : r4[r / 2];
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst[r] + k), v);
      }
    }
    for (; k < outBytes; ++k) {
      for (int r = 0; r < rows; ++r) dst[r][k] = result[k * kStrip + r];
    }
  }
}

void VerticalAvx2(const Bitmap& from, Bitmap& to, const ContributionList& lists, int rowBegin,
                  int rowEnd) {
  const std::size_t bytes = to.stride();
  for (int i = rowBegin; i < rowEnd; ++i) {
    std::uint8_t* out = to.row(i);
    const Contribution* first = lists.begin(i);
    const Contribution* last = lists.end(i);
    std::size_t k = 0;
    // 32 bytes at a time: four independent chains hide the FMA latency.
    for (; k + 32 <= bytes; k += 32) {
      Block s0 = _mm256_setzero_ps(), s1 = _mm256_setzero_ps();
      Block s2 = _mm256_setzero_ps(), s3 = _mm256_setzero_ps();
      for (const Contribution* c = first; c != last; ++c) {
        const std::uint8_t* p = from.row(c->index) + k;
        const Block w = _mm256_set1_ps(c->weight);
        s0 = _mm256_fmadd_ps(ToFloats(Load8(p)), w, s0);
        s1 = _mm256_fmadd_ps(ToFloats(Load8(p + 8)), w, s1);
        s2 = _mm256_fmadd_ps(ToFloats(Load8(p + 16)), w, s2);
        s3 = _mm256_fmadd_ps(ToFloats(Load8(p + 24)), w, s3);
      }
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + k), ToBytes(s0));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + k + 8), ToBytes(s1));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + k + 16), ToBytes(s2));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + k + 24), ToBytes(s3));
    }
    for (; k + 8 <= bytes; k += 8) {
      Block s = _mm256_setzero_ps();
      for (const Contribution* c = first; c != last; ++c) {
        s = _mm256_fmadd_ps(ToFloats(Load8(from.row(c->index) + k)), _mm256_set1_ps(c->weight), s);
      }
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + k), ToBytes(s));
    }
    for (; k < bytes; ++k) {
      float sum = 0.0f;
      for (const Contribution* c = first; c != last; ++c) {
        sum = _mm_cvtss_f32(_mm_fmadd_ss(_mm_set_ss(from.row(c->index)[k]), _mm_set_ss(c->weight),
                                         _mm_set_ss(sum)));
      }
      out[k] = SumToByte(sum);
    }
  }
}

}  // namespace vistrel::resample

#else

namespace vistrel::resample {

// Built without the vector instruction sets: the plain path is always taken.
bool HaveAvx2Fma() { return false; }
void HorizontalAvx2(const Bitmap& from, Bitmap& to, const ContributionList& lists, int rowBegin,
                    int rowEnd) {
  HorizontalPlain(from, to, lists, rowBegin, rowEnd);
}
void VerticalAvx2(const Bitmap& from, Bitmap& to, const ContributionList& lists, int rowBegin,
                  int rowEnd) {
  VerticalPlain(from, to, lists, rowBegin, rowEnd);
}

}  // namespace vistrel::resample

#endif

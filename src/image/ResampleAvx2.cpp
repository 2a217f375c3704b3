// Compiled with -mavx2 -mfma; nothing here may run before HaveAvx2Fma() said yes.
#include "image/ResampleKernels.h"

#if defined(__AVX2__) && defined(__FMA__)
#include <immintrin.h>

#include <algorithm>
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

}  // namespace

bool HaveAvx2Fma() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

void HorizontalAvx2(const Bitmap& from, Bitmap& to, const ContributionList& lists, int rowBegin,
                    int rowEnd) {
  const std::size_t inBytes = from.stride();
  const std::size_t outBytes = to.stride();
  const int width = to.width();
  std::vector<Lanes> strip(inBytes);
  std::vector<std::uint8_t> result(outBytes * kStrip + 8);

  for (int y0 = rowBegin; y0 < rowEnd; y0 += kStrip) {
    const int rows = std::min(kStrip, rowEnd - y0);
    const std::uint8_t* in[kStrip];
    for (int r = 0; r < kStrip; ++r) in[r] = from.row(y0 + std::min(r, rows - 1));

    // Turn the strip: strip[x] holds byte x of the eight rows as floats.
    std::size_t x = 0;
    for (; x + 8 <= inBytes; x += 8) {
      __m128i r8[8];
      for (int r = 0; r < kStrip; ++r) r8[r] = Load8(in[r] + x);
      __m128i c[4];
      Transpose8x8(r8, c);
      for (int k = 0; k < 4; ++k) {
        _mm256_store_ps(strip[x + 2 * k].row, ToFloats(c[k]));
        _mm256_store_ps(strip[x + 2 * k + 1].row, ToFloats(_mm_srli_si128(c[k], 8)));
      }
    }
    for (; x < inBytes; ++x) {
      for (int r = 0; r < kStrip; ++r) strip[x].row[r] = in[r][x];
    }

    // result[(3 * i + channel) * 8 + row]: column-major, turned back below.
    std::uint8_t* out = result.data();
    for (int i = 0; i < width; ++i, out += 3 * kStrip) {
      Block blue = _mm256_setzero_ps(), green = _mm256_setzero_ps(), red = _mm256_setzero_ps();
      for (const Contribution* c = lists.begin(i); c != lists.end(i); ++c) {
        const Lanes* pixel = strip.data() + 3 * static_cast<std::size_t>(c->index);
        const Block weight = _mm256_set1_ps(c->weight);
        blue = _mm256_fmadd_ps(_mm256_load_ps(pixel[0].row), weight, blue);
        green = _mm256_fmadd_ps(_mm256_load_ps(pixel[1].row), weight, green);
        red = _mm256_fmadd_ps(_mm256_load_ps(pixel[2].row), weight, red);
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

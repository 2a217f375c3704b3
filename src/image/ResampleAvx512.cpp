// Compiled with AVX-512 (F and BW) besides AVX2 and FMA; nothing here may run
// before HaveAvx512() said yes.
#include "image/ResampleKernels.h"

#if defined(__AVX512F__) && defined(__AVX512BW__) && defined(__AVX2__) && defined(__FMA__)
#include "image/ResampleStrips.h"

namespace vistrel::resample {

namespace {

// Sixteen rows a strip: each tap is still three loads and three FMAs, now for
// twice the bytes.
struct Vector16 {
  static constexpr int kRows = 16;
  static __m512 Zero() { return _mm512_setzero_ps(); }
  static __m512 Set1(float w) { return _mm512_set1_ps(w); }
  static __m512 Load(const float* p) { return _mm512_load_ps(p); }
  static __m512 Fma(__m512 a, __m512 b, __m512 c) { return _mm512_fmadd_ps(a, b, c); }
  static __m512 LoadBytes(const std::uint8_t* p) {
    return _mm512_cvtepi32_ps(
        _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
  }
  // min(255, x) keeps NaN as NaN, which the conversion turns into INT_MIN;
  // the max with 0 then gives 0 for it and for every negative sum, like the
  // plain path; the conversion rounds halves to even.
  static void TurnBgra32Strip(const std::uint8_t* const* in, const std::uint8_t* const* next,
                              int first, int last, float* strip);
  static void StoreBytes(std::uint8_t* out, __m512 sum) {
    const __m512i ints = _mm512_cvtps_epi32(_mm512_min_ps(_mm512_set1_ps(255.0f), sum));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm512_cvtusepi32_epi8(_mm512_max_epi32(ints, _mm512_setzero_si512())));
  }
};

// Turns pixels [first, last) of sixteen 32-bit rows from `strip` on, leaving
// alpha out:
// sixteen pixels of sixteen rows are one 16 x 16 transpose of 32-bit words,
// then each channel is masked out. What is left of a run of sixteen goes
// through the eight-row way.
void TurnBgra32Rows16(const std::uint8_t* const* in, const std::uint8_t* const* next, int first,
                      int last, float* strip) {
  constexpr int kRows = 16;
  const __m512i low = _mm512_set1_epi32(0xff);
  int x = first;
  for (; x + 16 <= last; x += 16) {
    Prefetch(next, 4 * static_cast<std::size_t>(x));
    Prefetch(next + kGroup, 4 * static_cast<std::size_t>(x));
    __m512i r[kRows];
    for (int k = 0; k < kRows; ++k) r[k] = _mm512_loadu_si512(in[k] + 4 * x);
    // Within each 128-bit lane (pixels 4L to 4L + 3): pairs of rows, then
    // quads, so that u[4 * j + p] holds pixel 4L + p of rows 4j to 4j + 3.
    __m512i t[kRows];
    for (int k = 0; k < kRows; k += 2) {
      t[k] = _mm512_unpacklo_epi32(r[k], r[k + 1]);
      t[k + 1] = _mm512_unpackhi_epi32(r[k], r[k + 1]);
    }
    __m512i u[kRows];
    for (int j = 0; j < 4; ++j) {
      u[4 * j + 0] = _mm512_unpacklo_epi64(t[4 * j + 0], t[4 * j + 2]);
      u[4 * j + 1] = _mm512_unpackhi_epi64(t[4 * j + 0], t[4 * j + 2]);
      u[4 * j + 2] = _mm512_unpacklo_epi64(t[4 * j + 1], t[4 * j + 3]);
      u[4 * j + 3] = _mm512_unpackhi_epi64(t[4 * j + 1], t[4 * j + 3]);
    }
    float* out = strip + 3 * static_cast<std::size_t>(x - first) * kRows;
    const auto store = [&](__m512i pixels, int pixel) {
      float* at = out + 3 * static_cast<std::size_t>(pixel) * kRows;
      _mm512_store_ps(at, _mm512_cvtepi32_ps(_mm512_and_si512(pixels, low)));
      _mm512_store_ps(at + kRows,
                      _mm512_cvtepi32_ps(_mm512_and_si512(_mm512_srli_epi32(pixels, 8), low)));
      _mm512_store_ps(at + 2 * kRows,
                      _mm512_cvtepi32_ps(_mm512_and_si512(_mm512_srli_epi32(pixels, 16), low)));
    };
    // Then the lanes: rows 0 to 7 of lanes 0 and 1 (or 2 and 3) side by
    // side, rows 8 to 15 likewise, and each lane's four quads together.
    for (int p = 0; p < 4; ++p) {
      const __m512i a0 = _mm512_shuffle_i32x4(u[p], u[4 + p], 0x44);
      const __m512i a1 = _mm512_shuffle_i32x4(u[8 + p], u[12 + p], 0x44);
      const __m512i b0 = _mm512_shuffle_i32x4(u[p], u[4 + p], 0xee);
      const __m512i b1 = _mm512_shuffle_i32x4(u[8 + p], u[12 + p], 0xee);
      store(_mm512_shuffle_i32x4(a0, a1, 0x88), p);
      store(_mm512_shuffle_i32x4(a0, a1, 0xdd), 4 + p);
      store(_mm512_shuffle_i32x4(b0, b1, 0x88), 8 + p);
      store(_mm512_shuffle_i32x4(b0, b1, 0xdd), 12 + p);
    }
  }
  if (x < last) {
    for (int group = 0; group < kRows; group += kGroup) {
      TurnBgra32(in + group, next + group, x, last,
                 strip + 3 * static_cast<std::size_t>(x - first) * kRows + group, kRows);
    }
  }
}

void Vector16::TurnBgra32Strip(const std::uint8_t* const* in, const std::uint8_t* const* next,
                               int first, int last, float* strip) {
  TurnBgra32Rows16(in, next, first, last, strip);
}

}  // namespace

bool HaveAvx512() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

void HorizontalAvx512(const Bitmap& from, Bitmap& to, const ContributionList& lists, int rowBegin,
                      int rowEnd, int toFirst) {
  HorizontalPass<Vector16>(from, to, lists, rowBegin, rowEnd, toFirst);
}

void VerticalAvx512(const Bitmap& from, Bitmap& to, const ContributionList& lists, int rowBegin,
                    int rowEnd, int fromFirst) {
  VerticalPass<Vector16>(from, to, lists, rowBegin, rowEnd, fromFirst);
}

}  // namespace vistrel::resample

#else

namespace vistrel::resample {

// Built without the vector instruction sets: the narrower paths are taken.
bool HaveAvx512() { return false; }
void HorizontalAvx512(const Bitmap& from, Bitmap& to, const ContributionList& lists, int rowBegin,
                      int rowEnd, int toFirst) {
  HorizontalAvx2(from, to, lists, rowBegin, rowEnd, toFirst);
}
void VerticalAvx512(const Bitmap& from, Bitmap& to, const ContributionList& lists, int rowBegin,
                    int rowEnd, int fromFirst) {
  VerticalAvx2(from, to, lists, rowBegin, rowEnd, fromFirst);
}

}  // namespace vistrel::resample

#endif

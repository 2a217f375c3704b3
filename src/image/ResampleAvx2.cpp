// Compiled with -mavx2 -mfma; nothing here may run before HaveAvx2Fma() said yes.
#include "image/ResampleKernels.h"

#if defined(__AVX2__) && defined(__FMA__)
#include "image/ResampleStrips.h"

namespace vistrel::resample {

namespace {

// Sum to byte for eight lanes: min(255, x) keeps NaN as NaN, which the
// conversion turns into INT_MIN and the saturating packs into 0, like the
// plain path; the conversion rounds halves to even.
inline __m128i ToBytes(__m256 sum) {
  const __m256i ints = _mm256_cvtps_epi32(_mm256_min_ps(_mm256_set1_ps(255.0f), sum));
  const __m128i words =
      _mm_packus_epi32(_mm256_castsi256_si128(ints), _mm256_extracti128_si256(ints, 1));
  return _mm_packus_epi16(words, words);
}

struct Vector8 {
  static constexpr int kRows = 8;
  static __m256 Zero() { return _mm256_setzero_ps(); }
  static __m256 Set1(float w) { return _mm256_set1_ps(w); }
  static __m256 Load(const float* p) { return _mm256_load_ps(p); }
  static __m256 Fma(__m256 a, __m256 b, __m256 c) { return _mm256_fmadd_ps(a, b, c); }
  static __m256 LoadBytes(const std::uint8_t* p) { return EightFloats(Load8(p)); }
  static void StoreBytes(std::uint8_t* out, __m256 sum) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), ToBytes(sum));
  }
};

}  // namespace

bool HaveAvx2Fma() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

void HorizontalAvx2(const Bitmap& from, Bitmap& to, const ContributionList& lists, int rowBegin,
                    int rowEnd, int toFirst) {
  HorizontalPass<Vector8>(from, to, lists, rowBegin, rowEnd, toFirst);
}

void VerticalAvx2(const Bitmap& from, Bitmap& to, const ContributionList& lists, int rowBegin,
                  int rowEnd, int fromFirst) {
  VerticalPass<Vector8>(from, to, lists, rowBegin, rowEnd, fromFirst);
}

}  // namespace vistrel::resample

#else

namespace vistrel::resample {

// Built without the vector instruction sets: the plain path is always taken.
bool HaveAvx2Fma() { return false; }
void HorizontalAvx2(const Bitmap& from, Bitmap& to, const ContributionList& lists, int rowBegin,
                    int rowEnd, int toFirst) {
  HorizontalPlain(from, to, lists, rowBegin, rowEnd, toFirst);
}
void VerticalAvx2(const Bitmap& from, Bitmap& to, const ContributionList& lists, int rowBegin,
                  int rowEnd, int fromFirst) {
  VerticalPlain(from, to, lists, rowBegin, rowEnd, fromFirst);
}

}  // namespace vistrel::resample

#endif

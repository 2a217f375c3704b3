#pragma once

namespace vistrel {

// How the work is done; never what comes out. Tests use it to compare paths.
struct ResampleTuning {
  bool allowAvx2 = true;    // false: the plain path
  bool allowAvx512 = true;  // false: vectors no wider than AVX2
  int threads = 0;          // 0: one per core
  // Intermediate image a band of output rows aims at; 0: the default. Tests
  // make it small to cut an image into many bands.
  long long bandBytes = 0;
};

}  // namespace vistrel

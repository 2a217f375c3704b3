#!/usr/bin/env bash
# Builds the core tests and the fuzz targets' corpus replays with
# AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/ and runs
# them: every test labelled core, so none needs a display. Any report fails
# the test it comes from. Arguments go to ctest ("-R TimerTest").
# VISTREL_WERROR=ON builds with warnings as errors, as CI does.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-asan

flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
werror=${VISTREL_WERROR:-OFF}
if ! grep -qsxF "CMAKE_CXX_FLAGS:STRING=$flags" "$build/CMakeCache.txt" ||
   ! grep -qsxF "VISTREL_WERROR:BOOL=$werror" "$build/CMakeCache.txt"; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" -DVISTREL_WERROR="$werror"
fi
# Only what the core tests need: neither the program nor the UI tests.
mapfile -t corpus_checks < <(sed -n 's/^vistrel_fuzz_target(\([a-z_]*\) .*/\1_corpus_check/p' \
                               fuzz/CMakeLists.txt)
cmake --build "$build" --target core_tests "${corpus_checks[@]}"

# A leak, an overflow or undefined behaviour ends the test with a report.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
exec ctest --test-dir "$build" -L core --output-on-failure -j2 "$@"

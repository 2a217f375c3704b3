#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each for a
# bounded time. Usage: scripts/fuzz.sh [TARGET...]   (default: all of them)
# FUZZ_SECONDS sets the time of each run (default 60). New inputs collect in
# build-fuzz/corpus/<target>/, crashes in build-fuzz/artifacts/<target>/; the
# seed corpus in fuzz/corpus/ is only read. Exits non-zero at the first crash.
# VISTREL_WERROR=ON builds with warnings as errors, as CI does.
set -euo pipefail
cd "$(dirname "$0")/.."

all=(form_data request_line key_file extract_urls batch_file language_module)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")
for target in "${targets[@]}"; do
  [ -d "fuzz/corpus/$target" ] || { echo "fuzz: no target $target (${all[*]})" >&2; exit 2; }
done
seconds=${FUZZ_SECONDS:-60}
build=build-fuzz

# The libraries get coverage and sanitizers too: without them the fuzzer
# would be blind to the parser it drives and miss its memory errors.
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all"
werror=${VISTREL_WERROR:-OFF}
if ! grep -qsxF "CMAKE_CXX_FLAGS:STRING=$flags" "$build/CMakeCache.txt" ||
   ! grep -qsxF "VISTREL_WERROR:BOOL=$werror" "$build/CMakeCache.txt"; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
    -DVISTREL_FUZZ=ON -DVISTREL_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" -DVISTREL_WERROR="$werror"
fi
ninja -C "$build" -j2 "${targets[@]/%/_fuzzer}"

for target in "${targets[@]}"; do
  corpus=$build/corpus/$target
  artifacts=$build/artifacts/$target
  mkdir -p "$corpus" "$artifacts"
  cp "fuzz/corpus/$target"/* "$corpus"/
  max_len=65536
  [ "$target" = extract_urls ] && max_len=262144
  echo "fuzz: $target for ${seconds}s"
  # The first folder receives new inputs; a hang counts as a crash.
  if ! "$build/fuzz/${target}_fuzzer" "$corpus" -max_total_time="$seconds" \
       -max_len="$max_len" -timeout=10 -print_final_stats=1 \
       -artifact_prefix="$artifacts/" 2>&1 | tee "$build/fuzz-$target.log"; then
    echo "fuzz: $target failed; the input is in $artifacts/" >&2
    exit 1
  fi
done
echo "fuzz: ${targets[*]} ran ${seconds}s each without a crash"

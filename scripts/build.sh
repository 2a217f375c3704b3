#!/usr/bin/env bash
# Configures (once) and builds Vistrel and its tests into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
# Arguments name targets ("vistrel"); options ("--target x") pass through.
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
  cmake --build build --target "$@"
else
  cmake --build build "$@"
fi

#!/usr/bin/env bash
# Configures (once) and builds Vistrel and its tests into build/.
# VISTREL_WERROR=ON (or OFF) configures again with warnings as errors (or
# not); the build keeps that choice until told otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f build/build.ninja ] || [ -n "${VISTREL_WERROR:-}" ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    ${VISTREL_WERROR:+-DVISTREL_WERROR="$VISTREL_WERROR"}
fi
# Arguments name targets ("vistrel"); options ("--target x") pass through.
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
  cmake --build build --target "$@"
else
  cmake --build build "$@"
fi

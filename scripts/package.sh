#!/usr/bin/env bash
# Builds the Debian package of Vistrel with CPack and prints its path.
#   scripts/package.sh [OUTPUT_DIR]     (default: build/package)
# Builds the program in build/ first (or in VISTREL_BUILD_DIR); the package
# installs under /usr: the program, its language modules, the guard module
# of its page processes, a menu entry, an icon, the manual page, the service
# unit where systemd looks for it, and the proxies' configurations as
# examples.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VISTREL_BUILD_DIR:-$root/build}"
out="$(mkdir -p "${1:-$build/package}" && cd "${1:-$build/package}" && pwd)"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
# The program target builds the page processes' guard module as well.
cmake --build "$build" --target vistrel vistrel_compressed_docs >/dev/null
# CPack installs into a staging folder under the output folder and packs that.
(cd "$build" && cpack -G DEB -B "$out" >/dev/null)
ls -t "$out"/vistrel_*.deb | head -1

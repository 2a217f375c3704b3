#!/usr/bin/env bash
# Builds Vistrel and starts it; without a display it runs under Xvfb, so the
# HTTP service can serve from a headless machine.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh vistrel
exec ./scripts/with-display.sh ./build/vistrel "$@"

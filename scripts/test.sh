#!/usr/bin/env bash
# Builds everything and runs every test: the core tests without a display,
# the GTK and WebKit tests on the display or under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh
exec ./scripts/with-display.sh ctest --test-dir build --output-on-failure -j2 "$@"

#!/usr/bin/env bash
# Builds everything and runs every test: the core tests without a display,
# the GTK and WebKit tests on the display or under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh
# One message bus for the whole run, ended with it, so that no test's
# program leaves an autolaunched bus behind.
exec ./scripts/with-display.sh dbus-run-session -- \
  ctest --test-dir build --output-on-failure -j2 "$@"

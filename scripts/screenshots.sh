#!/usr/bin/env bash
# Builds the screenshot tool and writes a PNG of every view and dialog into
# docs/screenshots/. It always runs on its own Xvfb screen, so the pictures
# do not depend on the desktop's theme or windows and nothing pops up.
# VISTREL_BUILD_DIR picks another build folder than build/.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${VISTREL_BUILD_DIR:-build}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" --target vistrel-screenshots

# German number format to match the German texts, where the locale exists.
if locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  export LC_ALL=de_DE.UTF-8
fi
# The stock theme, whatever the desktop's is. The screen is a laptop's, on
# which every window and dialog has to fit.
export GTK_THEME=Adwaita
unset DISPLAY WAYLAND_DISPLAY
mkdir -p docs/screenshots
exec xvfb-run -a -s "-screen 0 1366x768x24 -nolisten tcp" \
  "$build/tools/vistrel-screenshots" docs/screenshots

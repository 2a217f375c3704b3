#!/usr/bin/env bash
# Runs a command on the current display, or under Xvfb when there is none.
set -euo pipefail
if [ -n "${DISPLAY:-}" ]; then
  exec "$@"
fi
echo "No display found: running under Xvfb (virtual screen 1280x1024)." >&2
exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$@"

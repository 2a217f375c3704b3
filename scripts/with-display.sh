#!/usr/bin/env bash
# Runs a command on the current display, or under Xvfb when there is none.
set -euo pipefail
if [ -n "${DISPLAY:-}" ]; then
  exec "$@"
fi
echo "No display found: running under Xvfb (virtual screen 1280x1024)." >&2
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$@" &
runner=$!
# A stop request goes to the command itself, so that it can close (the
# program writes its window state) while its display still exists;
# xvfb-run ends Xvfb once the command has ended.
forward() {
  local child
  for child in $(pgrep -P "$runner"); do
    [ "$(ps -o comm= -p "$child")" = Xvfb ] || kill -"$1" "$child" 2>/dev/null || true
  done
}
trap 'forward TERM' TERM
trap 'forward INT' INT
trap 'forward HUP' HUP
while true; do
  status=0
  wait "$runner" || status=$?
  kill -0 "$runner" 2>/dev/null || break
done
exit "$status"

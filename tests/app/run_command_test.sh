#!/usr/bin/env bash
# The README's run command, on the display and without one: scripts/run.sh
# builds what is missing, starts the program (under Xvfb when there is no
# display, saying so), the HTTP service answers, and SIGTERM closes the
# program so that it writes its window state.
set -uo pipefail
root="$1"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Waits up to $2 seconds for the command in $1 to succeed.
wait_for() {
  local deadline=$((SECONDS + $2))
  until eval "$1"; do
    [ $SECONDS -ge $deadline ] && return 1
    sleep 0.2
  done
}

run_once() {
  local mode="$1"
  local home port out ini group
  home="$(mktemp -d)"
  port="$(free_port)"
  out="$home/output"
  ini="$home/Quentara Ltd./Vistrel.ini"
  mkdir -p "$home/Quentara Ltd."
  printf '[Config]\nHttpPort=dword:%s\nSaveDirectory=sz:%s/thumbs\n' "$port" "$home" >"$ini"

  # A group of its own, so that nothing is left behind whatever happens; the
  # stop itself goes to the script, as a user's or a service manager's would.
  if [ "$mode" = headless ]; then
    env -u DISPLAY XDG_CONFIG_HOME="$home" setsid "$root/scripts/run.sh" >"$out" 2>&1 &
  else
    XDG_CONFIG_HOME="$home" setsid "$root/scripts/run.sh" >"$out" 2>&1 &
  fi
  group=$!

  if wait_for "grep -q 'Timer2:Working:FStrings.Count=0' '$out'" 120; then
    if [ "$mode" = headless ]; then
      grep -q "No display found: running under Xvfb" "$out" || fail "$mode: no word of Xvfb"
    fi
    # A refused scheme is answered at once, as a bad request.
    local status=""
    wait_for "status=\$(curl -s -o /dev/null -w '%{http_code}' --max-time 5 \
      'http://127.0.0.1:$port/?url=file:///etc/passwd'); [ \"\$status\" = 400 ]" 20 ||
      fail "$mode: the HTTP service did not answer on port $port (status '$status')"
  else
    fail "$mode: the program did not start"
  fi

  kill -TERM "$group" 2>/dev/null
  wait_for "! kill -0 $group 2>/dev/null" 20 || fail "$mode: SIGTERM did not end the program"
  # What the session started for itself (an autolaunched message bus) goes too.
  kill -KILL -- "-$group" 2>/dev/null
  wait "$group" 2>/dev/null
  grep -q "ActivePage=sz:BrowserPage" "$ini" || fail "$mode: the window state was not written"
  if [ $failures -gt 0 ]; then
    echo "--- output ($mode)"
    tail -20 "$out"
  fi
  rm -rf "$home"
}

if [ -n "${DISPLAY:-}" ]; then
  run_once display
fi
run_once headless
[ $failures -eq 0 ] && echo "run command: ok"
exit $((failures > 0))

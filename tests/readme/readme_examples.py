#!/usr/bin/env python3
"""Runs the README's examples against the built program.

Every fenced block right after a line `<!-- example: service -->` or
`<!-- example: command -->` is a shell script a reader may paste. The
service examples run against a copy of the program started here, on a free
port of 127.0.0.1; the command examples call the built executable for
`vistrel`. `http://example.com/` is a page served here on loopback, so
nothing reaches the internet. Each block must end with status 0.

    readme_examples.py <README.md> <vistrel executable>

It needs a display (scripts/with-display.sh gives one).
"""

import http.server
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

# Bounds for conditions that should hold soon; they only stop a hung run.
START_S = 60
EXAMPLE_S = 180

EXAMPLE = re.compile(r"^<!-- example: (service|command) -->\n```sh\n(.*?)^```", re.M | re.S)


def examples(readme):
    with open(readme, encoding="utf-8") as f:
        return EXAMPLE.findall(f.read())


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Page(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = (b"<!DOCTYPE html><title>example</title>"
                b"<body style='background:#0000ff;margin:0'>example</body>")
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def wait_for_health(port, program):
    until = time.monotonic() + START_S
    while time.monotonic() < until:
        if program.poll() is not None:
            raise SystemExit("the program ended before it listened")
        try:
            with urllib.request.urlopen(f"http://127.0.0.1:{port}/health", timeout=5) as r:
                if r.status == 200:
                    return
        except OSError:
            pass
        time.sleep(0.2)
    raise SystemExit("the service did not answer /health in time")


def main():
    readme, binary = sys.argv[1], os.path.abspath(sys.argv[2])
    found = examples(readme)
    kinds = {kind for kind, _ in found}
    if kinds != {"service", "command"}:
        raise SystemExit(f"the README marks no examples of both kinds: {sorted(kinds)}")

    pages = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Page)
    threading.Thread(target=pages.serve_forever, daemon=True).start()
    page_url = f"http://127.0.0.1:{pages.server_address[1]}/"

    work = tempfile.mkdtemp(prefix="vistrel-readme-")
    program = None
    failures = []
    try:
        home = os.path.join(work, "config")
        shots = os.path.join(work, "shots")
        os.makedirs(os.path.join(home, "Quentara Ltd."))
        port = free_port()
        with open(os.path.join(home, "Quentara Ltd.", "Vistrel.ini"), "w") as f:
            f.write(f"[Config]\nHttpPort=dword:{port}\nSaveDirectory=sz:{shots}\n"
                    "Loglevel=dword:1\nRequestPause=dword:0\n")
        env = dict(os.environ, XDG_CONFIG_HOME=home,
                   XDG_RUNTIME_DIR=tempfile.mkdtemp(dir=work))
        program = subprocess.Popen([binary], env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        wait_for_health(port, program)

        for number, (kind, script) in enumerate(found, 1):
            script = script.replace("http://example.com/", page_url)
            script = script.replace("localhost:8080", f"127.0.0.1:{port}")
            folder = os.path.join(work, f"example-{number}")
            os.makedirs(folder)
            prelude = f'set -euo pipefail\nvistrel() {{ "{binary}" "$@"; }}\n'
            try:
                ran = subprocess.run(["bash", "-c", prelude + script], cwd=folder, env=env,
                                     capture_output=True, text=True, timeout=EXAMPLE_S)
                if ran.returncode != 0:
                    failures.append(f"example {number} ({kind}) ended with {ran.returncode}:\n"
                                    f"{script}\n{ran.stdout}\n{ran.stderr}")
            except subprocess.TimeoutExpired:
                failures.append(f"example {number} ({kind}) did not end:\n{script}")
    finally:
        if program and program.poll() is None:
            program.send_signal(signal.SIGTERM)
            try:
                program.wait(timeout=30)
            except subprocess.TimeoutExpired:
                program.kill()
                program.wait()
        pages.shutdown()
        shutil.rmtree(work, ignore_errors=True)

    for failure in failures:
        print(failure, file=sys.stderr)
    if failures:
        raise SystemExit(1)
    print(f"readme: {len(found)} examples ran")


if __name__ == "__main__":
    main()

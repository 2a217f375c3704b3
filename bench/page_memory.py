#!/usr/bin/python3
"""Peak memory of a page that allocates without end, against its limit.

Serves on 127.0.0.1 a page that keeps allocating while one of its images
never arrives, and captures it with the program's command line
(`--capture`) with PageMemoryLimit at 300 MB, five times. While each runs,
the resident memory of every page process under the program is sampled
every 2 ms. Prints, per run, the page process's peak over the limit and the
time from the capture's start to the page's end over the command line's
load timeout (60 s), and the largest of each.

Standard library only; every byte goes to 127.0.0.1.
"""

import argparse
import http.server
import os
import socket
import subprocess
import sys
import tempfile
import threading
import time

HOST = "127.0.0.1"
LIMIT_MB = 300
LOAD_TIMEOUT_S = 60
RUNS = 5

HUNGRY = (b"<!DOCTYPE html><title>hungry</title><img src='/never'><script>const kept = [];"
          b"function grow() { for (let i = 0; i < 4; ++i) {"
          b" const block = new Uint8Array(16 << 20); block.fill(i + 1); kept.push(block);"
          b"} setTimeout(grow, 0); } grow();</script>")


class PageHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def do_GET(self):
        if self.path == "/never":
            time.sleep(LOAD_TIMEOUT_S * 2)
            return
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(HUNGRY)))
        self.end_headers()
        self.wfile.write(HUNGRY)

    def log_message(self, *args):
        pass


def descendants(pid):
    found, todo = [], [pid]
    while todo:
        current = todo.pop()
        try:
            with open("/proc/%d/task/%d/children" % (current, current)) as f:
                children = [int(c) for c in f.read().split()]
        except OSError:
            continue
        found += children
        todo += children
    return found


def page_processes(pid):
    out = []
    for child in descendants(pid):
        try:
            with open("/proc/%d/comm" % child) as f:
                if f.read().strip() == "WebKitWebProces":
                    out.append(child)
        except OSError:
            pass
    return out


def resident_mb(pid):
    try:
        with open("/proc/%d/statm" % pid) as f:
            return int(f.read().split()[1]) * os.sysconf("SC_PAGESIZE") / (1 << 20)
    except (OSError, IndexError, ValueError):
        return 0.0


def run_once(program, url, home):
    started = time.monotonic()
    process = subprocess.Popen([program, "--capture", url], env=dict(
        os.environ, XDG_CONFIG_HOME=home), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
        text=True)
    peak, ended_at, seen = 0.0, None, set()
    while process.poll() is None:
        for page in page_processes(process.pid):
            seen.add(page)
            peak = max(peak, resident_mb(page))
        if seen and ended_at is None and not any(
                os.path.exists("/proc/%d" % p) for p in seen):
            ended_at = time.monotonic()
        time.sleep(0.002)
    if ended_at is None:
        ended_at = time.monotonic()
    return peak, ended_at - started, process.returncode, process.stderr.read()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    args = parser.parse_args()
    server = http.server.ThreadingHTTPServer((HOST, 0), PageHandler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = "http://%s:%d/hungry" % (HOST, server.server_address[1])
    worst_memory, worst_time = 0.0, 0.0
    with tempfile.TemporaryDirectory(prefix="vistrel-page-memory-") as home:
        os.makedirs(os.path.join(home, "Quentara Ltd."))
        with open(os.path.join(home, "Quentara Ltd.", "Vistrel.ini"), "w") as f:
            f.write("[Config]\nPageMemoryLimit=dword:%d\nSaveDirectory=sz:%s\n"
                    % (LIMIT_MB, os.path.join(home, "thumbs")))
        for run in range(1, RUNS + 1):
            peak, took, code, errors = run_once(args.program, url, home)
            memory_ratio, time_ratio = peak / LIMIT_MB, took / LOAD_TIMEOUT_S
            worst_memory, worst_time = max(worst_memory, memory_ratio), max(worst_time, time_ratio)
            print("run %d: peak %.0f MB, peak / limit %.3f, end after %.1f s, "
                  "end / load timeout %.3f, exit %d" % (run, peak, memory_ratio, took, time_ratio,
                                                        code))
            if code == 0:
                print("  the capture did not fail: " + errors.strip())
    print("largest peak / limit: %.3f" % worst_memory)
    print("largest end / load timeout: %.3f" % worst_time)
    server.shutdown()
    return 0


if __name__ == "__main__":
    sys.exit(main())

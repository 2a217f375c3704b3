#!/usr/bin/python3
"""Peak memory and time of whole-page captures of tall pages.

Serves banded pages 20,000, 60,000 and 250,000 px tall (800 px wide, a fixed
header) on 127.0.0.1 and captures each once with the program's command line
(`--capture`, full height, scroll pass on) and once with Debian's headless
chromium (`--screenshot` at 800 x the page's height), one after the other.
While each runs, the resident memory of its whole process tree is sampled
every 20 ms; for the program its own peak (VmHWM) is reported as well.
Prints one line per page and tool, the ratios chromium / ours, and exits
non-zero when the program's own peak for the 60,000 px page reaches 600 MB.

Standard library only; every byte goes to 127.0.0.1.
"""

import argparse
import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HOST = "127.0.0.1"
HEIGHTS = (20000, 60000, 250000)
LIMIT_HEIGHT = 60000
LIMIT_MB = 600
BAND = 1000
COLOURS = ("#ff0000", "#00ff00", "#0000ff", "#ffff00", "#00ffff")
RUN_BOUND_S = 240
# Headless chromium does not come back from a window much taller than its
# drawing limit; it is given a minute and reported as ended then (rc -9).
PEER_BOUND_S = 60


def page_html(height):
    bands = "".join(
        "<div style='position:absolute;left:0;right:0;top:%dpx;height:%dpx;background:%s'>"
        "</div>" % (top, min(BAND, height - top), COLOURS[(top // BAND) % len(COLOURS)])
        for top in range(0, height, BAND))
    return ("<!DOCTYPE html><html><head><style>html,body{margin:0}</style></head><body>"
            "<div style='position:relative;height:%dpx'>%s</div>"
            "<div style='position:fixed;left:0;right:0;top:0;height:120px;background:#f0f'>"
            "</div></body></html>" % (height, bands)).encode()


class PageHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def do_GET(self):
        try:
            height = int(self.path.strip("/").split(".")[0])
        except ValueError:
            self.send_error(404)
            return
        body = page_html(height)
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def tree(pid):
    """The process and all its descendants, by /proc."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(entry))
        except OSError:
            continue
    found, todo = [], [pid]
    while todo:
        p = todo.pop()
        found.append(p)
        todo.extend(children.get(p, []))
    return found


def status_kb(pid, key):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith(key + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def run_measured(command, env, bound_s):
    """Runs a command; returns (seconds, peak tree MB, peak of the process itself MB, rc)."""
    start = time.monotonic()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, start_new_session=True)
    peak_tree = 0
    peak_own = 0
    while process.poll() is None:
        if time.monotonic() - start > bound_s:
            os.killpg(process.pid, 9)
            break
        peak_tree = max(peak_tree, sum(status_kb(p, "VmRSS") for p in tree(process.pid)))
        peak_own = max(peak_own, status_kb(process.pid, "VmHWM"))
        time.sleep(0.02)
    seconds = time.monotonic() - start
    stderr = process.stderr.read().decode(errors="replace")
    if process.returncode != 0 and command[0].endswith("vistrel"):
        sys.stderr.write(stderr[-2000:])
    process.wait()
    return seconds, peak_tree / 1024, peak_own / 1024, process.returncode


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--chromium", required=True)
    args = parser.parse_args()

    server = http.server.ThreadingHTTPServer((HOST, 0), PageHandler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    port = server.server_address[1]
    work = tempfile.mkdtemp(prefix="vistrel-tall-")
    config = os.path.join(work, "config", "Quentara Ltd.")
    os.makedirs(config)
    with open(os.path.join(config, "Vistrel.ini"), "w") as f:
        f.write("[Config]\nBrowserFullHeight=dword:1\nScrollPass=dword:1\nLoglevel=dword:3\n")
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"))
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)

    failed = False
    try:
        for height in HEIGHTS:
            url = "http://%s:%d/%d.html" % (HOST, port, height)
            ours = run_measured([args.program, "--capture", url, "--output",
                                 os.path.join(work, "ours")], env, RUN_BOUND_S)
            shot = os.path.join(work, "chromium-%d.png" % height)
            theirs = run_measured([args.chromium, "--headless", "--no-sandbox", "--disable-gpu",
                                   "--hide-scrollbars", "--user-data-dir=" + os.path.join(work, "chrome"),
                                   "--window-size=800,%d" % height, "--screenshot=" + shot, url],
                                  env, PEER_BOUND_S)
            print("page=800x%d ours_s=%.2f ours_tree_peak_mb=%.0f ours_program_peak_mb=%.0f "
                  "ours_rc=%d chromium_s=%.2f chromium_tree_peak_mb=%.0f chromium_rc=%d "
                  "memory_ratio=%.2f time_ratio=%.2f"
                  % (height, ours[0], ours[1], ours[2], ours[3], theirs[0], theirs[1], theirs[3],
                     theirs[1] / max(ours[1], 1), theirs[0] / max(ours[0], 0.001)),
                  flush=True)
            if ours[3] != 0:
                failed = True
            if height == LIMIT_HEIGHT and ours[2] >= LIMIT_MB:
                print("program peak for the %d px page is %.0f MB, at or above %d MB"
                      % (height, ours[2], LIMIT_MB))
                failed = True
    finally:
        server.shutdown()
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

"""bench/throughput: the same loopback pages captured by Vistrel and by Playwright.

Vistrel runs as the program does (its own Xvfb, fast pacing) and is driven
through its HTTP service, one request after the other; Playwright drives
Debian's chromium, warm, through goto-until-load and a screenshot per page.
Rounds alternate which tool goes first. Prints pages per second, Vistrel's
median "Overall Time" against Playwright's median screenshot time, and the
peak resident memory of each process tree.
"""
import argparse
import functools
import http.server
import json
import os
import re
import shutil
import socket
import statistics
import subprocess
import sys
import threading
import time
import urllib.parse
import urllib.request

PAGES = 20
ROUNDS = 3


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def write_pages(folder):
    """Twenty pages of text, a table, a gradient, an SVG picture and a style sheet."""
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "site.css"), "w") as f:
        f.write(
            "body{font-family:sans-serif;margin:0;background:#f4f1ea;color:#222}"
            "header{background:linear-gradient(90deg,#1d4e89,#7fb800);color:#fff;padding:24px}"
            "main{display:grid;grid-template-columns:2fr 1fr;gap:16px;padding:16px}"
            "table{border-collapse:collapse}td,th{border:1px solid #999;padding:4px 8px}"
            ".card{background:#fff;border-radius:8px;box-shadow:0 2px 6px #0003;padding:12px}"
        )
    with open(os.path.join(folder, "picture.svg"), "w") as f:
        circles = "".join(
            f'<circle cx="{20 + 37 * i % 260}" cy="{30 + 53 * i % 160}" r="{8 + i % 25}" '
            f'fill="hsl({i * 47 % 360},70%,55%)" opacity="0.8"/>'
            for i in range(40)
        )
        f.write(f'<svg xmlns="http://www.w3.org/2000/svg" width="280" height="200">{circles}</svg>')
    words = ("capture thumbnail page browser filter pixel queue service request "
             "window batch image resample triangle lanczos colour").split()
    for n in range(PAGES):
        text = " ".join(words[(n * 7 + i * 3) % len(words)] for i in range(160))
        rows = "".join(
            f"<tr><td>{n}.{r}</td><td>{words[(n + r) % len(words)]}</td><td>{(n * 31 + r * 17) % 997}</td></tr>"
            for r in range(12)
        )
        with open(os.path.join(folder, f"page{n:02}.html"), "w") as f:
            f.write(
                f"<!doctype html><html><head><meta charset='utf-8'><title>Page {n}</title>"
                f"<link rel='stylesheet' href='site.css'></head><body>"
                f"<header><h1>Page {n}</h1><p>{text[:120]}</p></header><main>"
                f"<div class='card'><h2>Text</h2><p>{text}</p><p>{text[::-1]}</p></div>"
                f"<div class='card'><img src='picture.svg' width='280' height='200' alt=''>"
                f"<table><tr><th>#</th><th>word</th><th>value</th></tr>{rows}</table></div>"
                f"</main></body></html>"
            )


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve_pages(folder):
    handler = functools.partial(QuietHandler, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def tree_rss_kb(root):
    """Resident memory of a process and all its descendants, in KiB."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        children.setdefault(ppid, []).append(int(entry))
    total, todo = 0, [root]
    while todo:
        pid = todo.pop()
        todo.extend(children.get(pid, []))
        try:
            with open(f"/proc/{pid}/status") as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


class PeakMemory:
    """Samples the trees of the given processes every 50 ms and keeps each peak."""

    def __init__(self, roots):
        self.roots = roots
        self.peaks = {name: 0 for name in roots}
        self.done = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while not self.done.wait(0.05):
            for name, pid in self.roots.items():
                self.peaks[name] = max(self.peaks[name], tree_rss_kb(pid))

    def stop(self):
        self.done.set()
        self.thread.join()


class Program:
    """Vistrel with a settings folder of its own, listening on a free port."""

    def __init__(self, binary, work):
        self.port = free_port()
        config = os.path.join(work, "config", "Quentara Ltd.")
        os.makedirs(config, exist_ok=True)
        thumbs = os.path.join(work, "thumbs")
        os.makedirs(thumbs, exist_ok=True)
        with open(os.path.join(config, "Vistrel.ini"), "w") as f:
            f.write(
                "[Config]\n"
                f"HttpPort=dword:{self.port}\n"
                f"SaveDirectory=sz:{thumbs}/\n"
                "Loglevel=dword:3\n"
                "QueueInterval=dword:5\n"
                "ReadyInterval=dword:5\n"
                "RequestPause=dword:0\n"
            )
        runtime = os.path.join(work, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"),
                   XDG_RUNTIME_DIR=runtime)
        env.pop("DISPLAY", None)  # the program starts an Xvfb of its own
        env.pop("WAYLAND_DISPLAY", None)
        self.overall = []  # (monotonic time, ms) of every "Overall Time" line
        self.log_path = os.path.join(work, "program.log")
        self.process = subprocess.Popen([binary], env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                        text=True, errors="replace")
        threading.Thread(target=self.read_log, daemon=True).start()
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return
            except OSError:
                if self.process.poll() is not None:
                    break
                time.sleep(0.1)
        raise SystemExit("Vistrel's HTTP service did not come up")

    def read_log(self):
        # The whole log, each line with its arrival in ms, for a look afterwards.
        with open(self.log_path, "w") as log:
            for line in self.process.stderr:
                log.write(f"{time.monotonic() * 1000:.1f} {line}")
                log.flush()
                self.match(line)

    def match(self, line):
        found = re.match(r"Overall Time: (\d+) ms", line.strip())
        if found:
            self.overall.append((time.monotonic(), int(found.group(1))))

    def capture(self, urls):
        failures = 0
        start = time.monotonic()
        for url in urls:
            query = urllib.parse.urlencode({"url": url})
            with urllib.request.urlopen(f"http://127.0.0.1:{self.port}/?{query}", timeout=90) as r:
                body = r.read()
                if r.headers.get("Content-Type") != "image/jpeg" or not body:
                    failures += 1
        return time.monotonic() - start, failures

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


class Playwright:
    def __init__(self, script, modules, chromium):
        env = dict(os.environ, PLAYWRIGHT_CORE_DIR=modules, CHROMIUM=chromium)
        self.process = subprocess.Popen(["node", script], env=env, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)

    def capture(self, urls):
        self.process.stdin.write(json.dumps(urls) + "\n")
        self.process.stdin.flush()
        line = self.process.stdout.readline()
        if not line:
            raise SystemExit("the Playwright loop ended")
        answer = json.loads(line)
        return answer["total"] / 1000, answer["shots"]

    def stop(self):
        self.process.stdin.close()
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--playwright-script", required=True)
    parser.add_argument("--node-modules", required=True)
    parser.add_argument("--chromium", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()

    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    pages = os.path.join(args.work, "pages")
    write_pages(pages)
    server = serve_pages(pages)
    base = f"http://127.0.0.1:{server.server_address[1]}/"
    urls = [f"{base}page{n:02}.html" for n in range(PAGES)]
    warm_up = [f"{base}page{n:02}.html?warm" for n in range(2)]

    program = Program(args.program, args.work)
    playwright = Playwright(args.playwright_script, args.node_modules, args.chromium)
    memory = PeakMemory({"ours": program.process.pid, "playwright": playwright.process.pid})
    try:
        program.capture(warm_up)
        playwright.capture(warm_up)
        ours_time = playwright_time = 0.0
        ours_failures = 0
        overall, shots = [], []
        for round_number in range(1, ROUNDS + 1):
            results = {}
            order = ("ours", "playwright") if round_number % 2 else ("playwright", "ours")
            for tool in order:
                if tool == "ours":
                    begin = time.monotonic()
                    seconds, failures = program.capture(urls)
                    time.sleep(0.2)  # the last capture's log line
                    overall += [ms for at, ms in program.overall if at >= begin]
                    ours_failures += failures
                    ours_time += seconds
                else:
                    seconds, round_shots = playwright.capture(urls)
                    shots += round_shots
                    playwright_time += seconds
                results[tool] = PAGES / seconds
            print(f"round={round_number} first={order[0]} ours_pages_per_s={results['ours']:.2f} "
                  f"playwright_pages_per_s={results['playwright']:.2f}", flush=True)
    finally:
        memory.stop()
        program.stop()
        playwright.stop()
        server.shutdown()

    ours_rate = PAGES * ROUNDS / ours_time
    playwright_rate = PAGES * ROUNDS / playwright_time
    overall_ms = statistics.median(overall) if overall else float("nan")
    shot_ms = statistics.median(shots)
    print(f"pages={PAGES} rounds={ROUNDS} ours_failed={ours_failures} "
          f"ours_captures_logged={len(overall)}")
    print(f"throughput ours_pages_per_s={ours_rate:.2f} playwright_pages_per_s={playwright_rate:.2f} "
          f"ratio={ours_rate / playwright_rate:.2f}")
    print(f"capture ours_overall_median_ms={overall_ms:.1f} "
          f"playwright_screenshot_median_ms={shot_ms:.1f} ratio={overall_ms / shot_ms:.2f}")
    print(f"memory ours_peak_mb={memory.peaks['ours'] / 1024:.0f} "
          f"playwright_peak_mb={memory.peaks['playwright'] / 1024:.0f}")
    print(f"goal pages_per_s_at_least_playwright={'yes' if ours_rate >= playwright_rate else 'no'} "
          f"overall_at_most_half_screenshot={'yes' if overall_ms <= shot_ms / 2 else 'no'}")
    return 0 if ours_failures == 0 else 1


if __name__ == "__main__":
    sys.exit(main())

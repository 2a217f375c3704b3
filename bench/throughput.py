"""bench/throughput: the same loopback pages captured by Vistrel and by Playwright.

Vistrel runs as the program does (its own Xvfb, fast pacing, a settings
folder of its own) with 1, 2 and 4 service views, and is driven through its
HTTP service by 4 clients at once. Playwright drives Debian's chromium, warm,
with 1, 2 and 4 pages at once, each going to an address until "load" and
taking a JPEG screenshot. Two page sets (small cards, and articles made like
real sites). Every configuration runs once per set in each of three rounds,
in an order that turns from round to round. For each run it measures pages
per second, the CPU seconds per page of the tool's whole process tree and
the tree's peak PSS, and prints each tool's best against the other's as
ratios (Vistrel / Playwright).
"""
import argparse
import functools
import http.server
import json
import os
import random
import shutil
import socket
import subprocess
import sys
import threading
import time
import urllib.error
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from process_tree import PeakPss, tree_cpu_seconds  # noqa: E402
from throughput_pages import PAGE_SETS  # noqa: E402

PAGES = 20
ROUNDS = 3
CLIENTS = 4
PORTS = range(18900, 19000)


def free_port():
    """A loopback port of the benchmarks' range that nothing listens on now."""
    candidates = list(PORTS)
    random.shuffle(candidates)
    for port in candidates:
        with socket.socket() as s:
            try:
                s.bind(("127.0.0.1", port))
                return port
            except OSError:
                continue
    raise SystemExit("no free port in 18900-18999")


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve_pages(folder):
    handler = functools.partial(QuietHandler, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", free_port()), handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


class Measure:
    """CPU seconds and peak PSS of a process tree between begin and end."""

    def __init__(self, root):
        self.root = root
        self.cpu = tree_cpu_seconds(root)
        self.pss = PeakPss(root)
        self.start = time.monotonic()

    def end(self):
        seconds = time.monotonic() - self.start
        cpu = tree_cpu_seconds(self.root) - self.cpu
        return seconds, cpu, self.pss.stop()


class Vistrel:
    """One copy with a settings folder of its own and N service views."""

    def __init__(self, binary, work, views):
        self.port = free_port()
        home = os.path.join(work, f"views{views}")
        shutil.rmtree(home, ignore_errors=True)
        config = os.path.join(home, "config", "Quentara Ltd.")
        os.makedirs(config)
        thumbs = os.path.join(home, "thumbs")
        os.makedirs(thumbs)
        with open(os.path.join(config, "Vistrel.ini"), "w") as f:
            f.write(
                "[Config]\n"
                f"HttpPort=dword:{self.port}\n"
                f"SaveDirectory=sz:{thumbs}/\n"
                "Loglevel=dword:1\n"
                f"ServiceViews=dword:{views}\n"
                "QueueInterval=dword:20\n"
                "ReadyInterval=dword:20\n"
                "RequestPause=dword:0\n"
            )
        runtime = os.path.join(home, "runtime")
        os.makedirs(runtime, mode=0o700)
        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_RUNTIME_DIR=runtime, XDG_CACHE_HOME=os.path.join(home, "cache"),
                   XDG_DATA_HOME=os.path.join(home, "data"))
        env.pop("DISPLAY", None)  # the program starts an Xvfb of its own
        env.pop("WAYLAND_DISPLAY", None)
        self.log = open(os.path.join(home, "program.log"), "w")
        self.process = subprocess.Popen([binary], env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=self.log)
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return
            except OSError:
                if self.process.poll() is not None:
                    break
                time.sleep(0.1)
        raise SystemExit(f"Vistrel's HTTP service did not come up; see {self.log.name}")

    def fetch(self, url):
        query = urllib.parse.urlencode({"url": url})
        try:
            with urllib.request.urlopen(f"http://127.0.0.1:{self.port}/?{query}", timeout=120) as r:
                body = r.read()
                return r.headers.get("Content-Type") == "image/jpeg" and len(body) > 0
        except (urllib.error.URLError, OSError):
            return False

    def capture(self, urls, clients=CLIENTS):
        """Sends the addresses from that many clients at once; the count that failed."""
        todo = list(reversed(urls))
        lock = threading.Lock()
        failures = [0]

        def client():
            while True:
                with lock:
                    if not todo:
                        return
                    url = todo.pop()
                if not self.fetch(url):
                    with lock:
                        failures[0] += 1

        threads = [threading.Thread(target=client) for _ in range(clients)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        return failures[0]

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=15)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.log.close()


class Playwright:
    def __init__(self, script, modules, chromium):
        env = dict(os.environ, PLAYWRIGHT_CORE_DIR=modules, CHROMIUM=chromium)
        self.process = subprocess.Popen(["node", script], env=env, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)
        if "ready" not in json.loads(self.process.stdout.readline() or "{}"):
            raise SystemExit("the Playwright loop did not start")

    def capture(self, urls, pages):
        self.process.stdin.write(json.dumps({"pages": pages, "urls": urls}) + "\n")
        self.process.stdin.flush()
        line = self.process.stdout.readline()
        if not line:
            raise SystemExit("the Playwright loop ended")
        answer = json.loads(line)
        return answer["failed"] + (len(urls) - answer["shots"] - answer["failed"])

    def stop(self):
        self.process.stdin.close()
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


class Totals:
    """One configuration's runs on one page set, added up."""

    def __init__(self):
        self.pages = self.seconds = self.cpu = 0.0
        self.peak_kb = 0
        self.failed = 0

    def add(self, pages, seconds, cpu, peak_kb, failed):
        self.pages += pages
        self.seconds += seconds
        self.cpu += cpu
        self.peak_kb = max(self.peak_kb, peak_kb)
        self.failed += failed

    @property
    def rate(self):
        return self.pages / self.seconds

    @property
    def cpu_per_page(self):
        return self.cpu / self.pages


def label(config):
    tool, n = config
    return f"vistrel_views={n}" if tool == "vistrel" else f"playwright_pages={n}"


def best(totals, tool):
    mine = {config: t for config, t in totals.items() if config[0] == tool}
    config = max(mine, key=lambda c: mine[c].rate)
    return config, mine[config]


def ratio_line(prefix, ours_config, ours, peer_config, peer):
    return (f"{prefix} {label(ours_config)} {label(peer_config)} "
            f"pages_per_s_ratio={ours.rate / peer.rate:.2f} "
            f"cpu_per_page_ratio={ours.cpu_per_page / peer.cpu_per_page:.2f} "
            f"peak_pss_ratio={ours.peak_kb / peer.peak_kb:.2f}")


def load_average():
    with open("/proc/loadavg") as f:
        return f.read().split()[0]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--playwright-script", required=True)
    parser.add_argument("--node-modules", required=True)
    parser.add_argument("--chromium", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--views", default="1,2,4", help="service views of each Vistrel run")
    parser.add_argument("--playwright-pages", default="1,2,4")
    parser.add_argument("--sets", default="cards,articles")
    parser.add_argument("--rounds", type=int, default=ROUNDS)
    parser.add_argument("--pages", type=int, default=PAGES)
    args = parser.parse_args()

    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    folder = os.path.join(args.work, "pages")
    sets = {name: PAGE_SETS[name](os.path.join(folder, name), args.pages)
            for name in args.sets.split(",")}
    server = serve_pages(folder)
    base = f"http://127.0.0.1:{server.server_address[1]}/"
    configs = ([("vistrel", int(n)) for n in args.views.split(",")] +
               [("playwright", int(n)) for n in args.playwright_pages.split(",")])
    totals = {name: {config: Totals() for config in configs} for name in sets}

    print(f"cores={os.cpu_count()} load_average_start={load_average()} pages={args.pages} "
          f"rounds={args.rounds} clients={CLIENTS} sets={','.join(sets)}", flush=True)
    playwright = Playwright(args.playwright_script, args.node_modules, args.chromium)
    failures = 0
    try:
        for round_number in range(1, args.rounds + 1):
            set_order = list(sets) if round_number % 2 else list(reversed(sets))
            for set_name in set_order:
                urls = [f"{base}{set_name}/{page}" for page in sets[set_name]]
                shift = (round_number - 1) * 2 % len(configs)
                order = configs[shift:] + configs[:shift]
                if round_number % 2 == 0:
                    order.reverse()
                round_totals = {}
                for config in order:
                    tool, n = config
                    warm = [f"{u}?warm={round_number}" for u in urls[:max(2, 2 * n)]]
                    if tool == "vistrel":
                        program = Vistrel(args.program, args.work, n)
                        try:
                            program.capture(warm)
                            measure = Measure(program.process.pid)
                            failed = program.capture(urls)
                            seconds, cpu, peak_kb = measure.end()
                        finally:
                            program.stop()
                    else:
                        playwright.capture(warm, n)
                        measure = Measure(playwright.process.pid)
                        failed = playwright.capture(urls, n)
                        seconds, cpu, peak_kb = measure.end()
                    failures += failed
                    totals[set_name][config].add(len(urls), seconds, cpu, peak_kb, failed)
                    run = Totals()
                    run.add(len(urls), seconds, cpu, peak_kb, failed)
                    round_totals[config] = run
                    print(f"round={round_number} set={set_name} {label(config)} "
                          f"pages_per_s={run.rate:.2f} cpu_s_per_page={run.cpu_per_page:.3f} "
                          f"peak_pss_mb={peak_kb / 1024:.0f} failed={failed}", flush=True)
                ours_config, ours = best(round_totals, "vistrel")
                peer_config, peer = best(round_totals, "playwright")
                print(ratio_line(f"round={round_number} set={set_name} best", ours_config, ours,
                                 peer_config, peer), flush=True)
    finally:
        playwright.stop()
        server.shutdown()

    print(f"load_average_end={load_average()} failed={failures}")
    for set_name, by_config in totals.items():
        for config, t in by_config.items():
            print(f"set={set_name} {label(config)} pages_per_s={t.rate:.2f} "
                  f"cpu_s_per_page={t.cpu_per_page:.3f} peak_pss_mb={t.peak_kb / 1024:.0f} "
                  f"failed={t.failed}")
        peer_config, peer = best(by_config, "playwright")
        for config, t in by_config.items():
            if config[0] == "vistrel":
                print(ratio_line(f"set={set_name} ratio", config, t, peer_config, peer))
        ours_config, ours = best(by_config, "vistrel")
        line = ratio_line(f"set={set_name} best", ours_config, ours, peer_config, peer)
        print(line)
        print(f"goal set={set_name} "
              f"pages_per_s_at_least_2.5x={'yes' if ours.rate >= 2.5 * peer.rate else 'no'} "
              f"cpu_per_page_at_most_0.5x="
              f"{'yes' if ours.cpu_per_page <= 0.5 * peer.cpu_per_page else 'no'} "
              f"peak_pss_at_most_0.5x={'yes' if ours.peak_kb <= 0.5 * peer.peak_kb else 'no'}")
    return 0 if failures == 0 else 1


if __name__ == "__main__":
    sys.exit(main())

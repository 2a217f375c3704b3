"""bench/cold-start: one page from nothing to the file, three tools side by side.

Each run starts the tool as a user would from a shell with no display, has
it capture one loopback page (an article page with a web font, photos, a
table and scripts) at 800x600 and waits until it has ended; the run counts
only when its file is there. Vistrel: `vistrel --capture URL --output DIR`
(it starts its own Xvfb); chromium: `chromium --headless --screenshot`;
wkhtmltoimage: `wkhtmltoimage --width 800 --height 600`. Each tool first
runs once untimed, so that every tool starts with its files in the page
cache; then the tools take turns, the first turning from run to run.
Prints each tool's median and the ratios of Vistrel's median to the
others'. With --profile, one more Vistrel run under strace (execve, connect,
rename and exit_group of every process, timestamped) prints where the time
of a cold start goes: the program's own start, Xvfb, the engine's network
and page processes, the page's requests, the file and the end.
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from throughput import serve_pages  # noqa: E402
from throughput_pages import write_articles  # noqa: E402


class Tool:
    def __init__(self, name, home, command, output):
        self.name = name
        self.home = home
        self.command = command  # takes the output folder, gives the argument list
        self.output = output  # takes the output folder, gives the file that must be there
        self.times = []

    def run(self, url):
        out = tempfile.mkdtemp(dir=self.home)
        env = dict(os.environ, HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                   XDG_CACHE_HOME=os.path.join(self.home, "cache"),
                   XDG_RUNTIME_DIR=os.path.join(self.home, "runtime"))
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"):
            env.pop(name, None)
        start = time.monotonic()
        done = subprocess.run(self.command(out, url), env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=120)
        seconds = time.monotonic() - start
        made = self.output(out)
        ok = done.returncode == 0 and made is not None and os.path.getsize(made) > 0
        shutil.rmtree(out, ignore_errors=True)
        if not ok:
            raise SystemExit(f"{self.name} made no file (rc {done.returncode}): "
                             f"{done.stderr.decode(errors='replace')[-400:]}")
        return seconds


def profile(tool, url, strace):
    """One traced run of the program; prints its milestones in ms from the start."""
    trace = os.path.join(tool.home, "trace.txt")
    program = tool.command
    tool.command = lambda out, u: [strace, "--seccomp-bpf", "-f", "-tt", "-o", trace, "-e",
                                   "trace=execve,connect,rename,exit_group", "-e", "signal=none",
                                   *program(out, u)]
    try:
        tool.run(url)
    finally:
        tool.command = program
    start = None
    seen = set()
    for line in open(trace):
        found = re.match(r"(\d+)\s+(\d+):(\d+):([\d.]+) (.*)", line)
        if not found or "ENOENT" in line or "resumed" in line:
            continue
        at = int(found.group(2)) * 3600 + int(found.group(3)) * 60 + float(found.group(4))
        start = at if start is None else start
        call = found.group(5)
        name = None
        if call.startswith("execve("):
            name = "start " + os.path.basename(call.split('"')[1])
        elif "X11-unix" in call:
            name = f"connects to the screen (process {found.group(1)})"
        elif "AF_INET" in call:
            name = "first request to the page server"
        elif call.startswith("rename(") and "page-fonts" in call:
            name = "writes its page fonts file"
        elif call.startswith("rename("):
            name = "renames its output into place"
        elif call.startswith("exit_group"):
            name = f"process {found.group(1)} ends"
        if name and name not in seen:
            seen.add(name)
            print(f"profile ms={(at - start) * 1000:.0f} {name}")


def only_file(folder):
    files = [os.path.join(folder, f) for f in os.listdir(folder)]
    return files[0] if len(files) == 1 else None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--chromium", required=True)
    parser.add_argument("--wkhtmltoimage", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--profile", action="store_true",
                        help="also trace one run of the program and print its milestones")
    args = parser.parse_args()

    shutil.rmtree(args.work, ignore_errors=True)
    pages = os.path.join(args.work, "pages")
    write_articles(pages, 1)
    server = serve_pages(pages)
    url = f"http://127.0.0.1:{server.server_address[1]}/article00.html"

    def home(name):
        path = os.path.join(args.work, name)
        for sub in ("config", "cache", "runtime"):
            os.makedirs(os.path.join(path, sub), mode=0o700, exist_ok=True)
        return path

    tools = [
        Tool("vistrel", home("vistrel"),
             lambda out, u: [args.program, "--capture", u, "--output", out], only_file),
        Tool("chromium", home("chromium"),
             lambda out, u: [args.chromium, "--headless", "--no-sandbox", "--window-size=800,600",
                             f"--screenshot={out}/shot.png", u],
             lambda out: os.path.join(out, "shot.png") if os.path.exists(
                 os.path.join(out, "shot.png")) else None),
        Tool("wkhtmltoimage", home("wkhtmltoimage"),
             lambda out, u: [args.wkhtmltoimage, "-q", "--width", "800", "--height", "600",
                             "-f", "jpg", u, f"{out}/shot.jpg"],
             only_file),
    ]
    with open("/proc/loadavg") as f:
        load = f.read().split()[0]
    print(f"cores={os.cpu_count()} load_average_start={load} runs={args.runs}", flush=True)
    try:
        for tool in tools:
            tool.run(url)  # untimed: the tool's files into the page cache
        for n in range(args.runs):
            shift = n % len(tools)
            for tool in tools[shift:] + tools[:shift]:
                tool.times.append(tool.run(url))
            print(f"run={n + 1} " + " ".join(f"{t.name}_s={t.times[-1]:.3f}" for t in tools),
                  flush=True)
        if args.profile:
            profile(tools[0], url, shutil.which("strace") or "strace")
    finally:
        server.shutdown()
        for tool in tools:
            shutil.rmtree(tool.home, ignore_errors=True)
    medians = {t.name: statistics.median(t.times) for t in tools}
    with open("/proc/loadavg") as f:
        load = f.read().split()[0]
    print(f"load_average_end={load} " +
          " ".join(f"{name}_median_s={m:.3f}" for name, m in medians.items()))
    to_chromium = medians["vistrel"] / medians["chromium"]
    to_wk = medians["vistrel"] / medians["wkhtmltoimage"]
    print(f"ratio vistrel/chromium={to_chromium:.2f} vistrel/wkhtmltoimage={to_wk:.2f}")
    print(f"goal at_most_0.35x_chromium={'yes' if to_chromium <= 0.35 else 'no'} "
          f"at_most_2x_wkhtmltoimage={'yes' if to_wk <= 2 else 'no'}")
    return 0


if __name__ == "__main__":
    sys.exit(main())

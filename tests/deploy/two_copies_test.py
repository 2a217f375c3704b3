#!/usr/bin/env python3
"""Two copies of the HTTP service behind nginx, as deploy/ describes them.

Each copy starts the way deploy/vistrel@.service starts it, with the port as
the instance: its environment, its settings preparation and its command, the
unit's state and runtime folders placed in a temporary folder. No display is
set, so each copy starts its own Xvfb. nginx (Debian's nginx-light, run by the
test without privileges) gets deploy/nginx.conf with the copies' and its own
ports chosen free at run time, everything on 127.0.0.1.

Checks:
  - 8 simultaneous requests for 8 different pages through nginx: every
    answer is a JPEG thumbnail of its own page (each page has its own colour),
    and both copies served some (their logs name the pages);
  - a copy stopped with SIGTERM writes its window state and ends; requests
    sent to nginx then are all answered by the other copy (passive health
    checks and the retry on another copy).

With --bench it also sends the same 8 requests to one copy alone and through
nginx to both, twice each in turns, and prints the ratio of the two copies'
time to one copy's; timings are only printed, never checked (bench/two-copies).

    two_copies_test.py <source folder> <vistrel executable> [--bench]
"""

import io
import os
import re
import shlex
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import urllib.request

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from deploy_support import (PageServer, Started, clean_environment, free_port,  # noqa: E402
                            wait_for)

REQUESTS = 8
START_S = 60
ANSWER_S = 120

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL: " + message, flush=True)
    return condition


# ---- the unit as systemd would run it ------------------------------------------

def unit_commands(unit_text, instance, state_root, runtime_root, binary, cache_root=None):
    """The environment, the preparing commands and the command of one instance
    of the unit template, with its specifiers and "$$" resolved as systemd
    resolves them."""
    cache_root = cache_root or os.path.join(os.path.dirname(state_root), "cache")

    def expand(text):
        text = re.sub(r"%([%iStC])", lambda m: {"%": "%", "i": instance, "S": state_root,
                                                "t": runtime_root, "C": cache_root}[m.group(1)],
                      text)
        if re.search(r"%[A-Za-z]", text) or re.search(r"(?<!\$)\$(?!\$)[{A-Za-z_]", text):
            raise ValueError("the test does not know this part of the unit: " + text)
        return text

    env = clean_environment()
    pre, start = [], None
    for line in unit_text.splitlines():
        key, _, value = line.partition("=")
        value = expand(value)
        if key == "Environment":
            for assignment in shlex.split(value):
                name, _, setting = assignment.partition("=")
                env[name] = setting
        elif key == "UnsetEnvironment":
            for name in value.split():
                env.pop(name, None)
        elif key == "StateDirectory":
            os.makedirs(os.path.join(state_root, value), mode=0o700)
        elif key == "RuntimeDirectory":
            os.makedirs(os.path.join(runtime_root, value), mode=0o700)
        elif key == "CacheDirectory":
            os.makedirs(os.path.join(cache_root, value), mode=0o700)
        elif key in ("ExecStartPre", "ExecStart"):
            argv = [word.replace("$$", "$") for word in shlex.split(value)]
            if key == "ExecStart":
                check(argv == ["/usr/bin/vistrel"], "the unit's command: %r" % argv)
                start = [binary] + argv[1:]
            else:
                pre.append(argv)
    return env, pre, start


class Copy:
    def __init__(self, name, port, unit_text, root, binary):
        self.name, self.port = name, port
        state, runtime = os.path.join(root, "state"), os.path.join(root, "run")
        env, pre, start = unit_commands(unit_text, str(port), state, runtime, binary)
        self.ini = os.path.join(env["XDG_CONFIG_HOME"], "Quentara Ltd.", "Vistrel.ini")
        for argv in pre:
            subprocess.run(argv, env=env, check=True, timeout=30)
        # The test's pages are served on loopback, which the unit's copies
        # refuse to fetch; here, and only here, the block is lifted.
        with open(self.ini) as f:
            settings = f.read()
        check("BlockPrivateAddresses=dword:1" in settings, "the unit blocks private addresses")
        check("ServiceSaveFiles=dword:0" in settings, "the unit writes no files for requests")
        with open(self.ini, "w") as f:
            f.write(settings.replace("BlockPrivateAddresses=dword:1",
                                     "BlockPrivateAddresses=dword:0"))
        self.process = Started(start, env, os.path.join(root, name + ".log"))

    def listening(self):
        with socket.socket() as s:
            return s.connect_ex(("127.0.0.1", self.port)) == 0

    def served(self, url):
        """Whether the copy's log shows a request for the address."""
        return any(line.startswith("Request: ") and line.endswith(url)
                   for line in self.process.output().splitlines())


# ---- nginx ----------------------------------------------------------------------

def start_nginx(source, root, port, upstream_ports):
    conf = open(os.path.join(source, "deploy/nginx.conf")).read()
    replacements = [("listen 80;", "listen 127.0.0.1:%d;" % port),
                    ("127.0.0.1:8081 ", "127.0.0.1:%d " % upstream_ports[0]),
                    ("127.0.0.1:8082 ", "127.0.0.1:%d " % upstream_ports[1])]
    for old, new in replacements:
        if not check(conf.count(old) == 1, "deploy/nginx.conf should hold %r once" % old):
            return None
        conf = conf.replace(old, new)
    folder = os.path.join(root, "nginx")
    # Run as root, nginx hands its work to an unprivileged user, which must
    # reach its folders.
    os.makedirs(folder, mode=0o755)
    os.chmod(root, 0o755)
    with open(os.path.join(folder, "vistrel.conf"), "w") as f:
        f.write(conf)
    temp = "\n".join("  %s_temp_path %s/%s;" % (kind, folder, kind)
                     for kind in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi"))
    with open(os.path.join(folder, "nginx.conf"), "w") as f:
        f.write("daemon off;\nworker_processes 1;\npid %s/nginx.pid;\n"
                "error_log %s/error.log notice;\nevents { worker_connections 64; }\n"
                "http {\n  access_log %s/access.log;\n%s\n  include %s/vistrel.conf;\n}\n"
                % (folder, folder, folder, temp, folder))
    return Started(["nginx", "-p", folder, "-c", folder + "/nginx.conf", "-e",
                    folder + "/error.log"], clean_environment(), folder + "/nginx.out")


# ---- requests ---------------------------------------------------------------------

def fetch(port, url):
    """Asks the service at the port for the address; (status, type, body)."""
    return fetch_from("http://127.0.0.1:%d" % port, url)


def fetch_from(base, url):
    """Asks the service at the base address for the page's thumbnail."""
    query = urllib.parse.urlencode({"url": url})
    try:
        with urllib.request.urlopen("%s/?%s" % (base, query), timeout=ANSWER_S) as answer:
            return answer.status, answer.headers.get("Content-Type", ""), answer.read()
    except Exception as error:  # reported as a failed answer
        return None, str(error), b""


def shows_page(body, n):
    """Whether the JPEG shows page n, by the colour at its middle."""
    try:
        image = Image.open(io.BytesIO(body)).convert("RGB")
    except Exception:
        return False
    middle = image.getpixel((image.width // 2, image.height // 2))
    return all(abs(a - b) <= 16 for a, b in zip(middle, PageServer.COLOURS[n]))


def send_all(port, urls):
    """Sends the requests at once; their answers in order, and the time taken."""
    answers = [None] * len(urls)
    start = threading.Barrier(len(urls) + 1)

    def one(i):
        start.wait()
        answers[i] = fetch(port, urls[i])

    threads = [threading.Thread(target=one, args=(i,)) for i in range(len(urls))]
    for t in threads:
        t.start()
    start.wait()
    began = time.monotonic()
    for t in threads:
        t.join()
    return answers, time.monotonic() - began


def check_answers(what, answers, pages):
    for n, (status, kind, body) in zip(pages, answers):
        check(status == 200 and kind == "image/jpeg" and shows_page(body, n),
              "%s: page %d answered %r %r (%d bytes) without its own thumbnail"
              % (what, n, status, kind, len(body)))


def compare_times(copies, nginx_port, pages, numbers):
    """The benchmark: the same requests to one copy and through nginx to both.
    The setups take turns, twice each, and each counts with its better round,
    so that a passing burst of load on the machine does not decide it."""
    times = {"one": [], "two": []}
    for round_ in (1, 2):
        for setup, port in (("one", copies[0].port), ("two", nginx_port)):
            urls = [pages.url(n, "?%s%d" % (setup, round_)) for n in numbers]
            answers, seconds = send_all(port, urls)
            check_answers(setup + " copies", answers, numbers)
            times[setup].append(seconds)
        print("round %d: one copy %.2f s, two copies %.2f s"
              % (round_, times["one"][-1], times["two"][-1]), flush=True)
    print("requests=%d one_copy_s=%.2f two_copies_s=%.2f ratio=%.2f"
          % (len(numbers), min(times["one"]), min(times["two"]),
             min(times["two"]) / min(times["one"])), flush=True)


def main():
    args = [a for a in sys.argv[1:] if a != "--bench"]
    bench = "--bench" in sys.argv[1:]
    source, binary = args[0], args[1]
    unit = open(os.path.join(source, "deploy/vistrel@.service")).read()
    root = tempfile.mkdtemp(prefix="vistrel-two-copies-")
    started = []
    pages = PageServer()
    try:
        ports = [free_port(), free_port()]
        while ports[1] == ports[0]:
            ports[1] = free_port()
        copies = [Copy("copy%d" % (i + 1), ports[i], unit, root, binary) for i in range(2)]
        started += [c.process for c in copies]
        nginx_port = free_port()
        nginx = start_nginx(source, root, nginx_port, ports)
        if nginx is None:
            return 1
        started.append(nginx)
        ready = wait_for(lambda: all(c.listening() for c in copies), START_S)
        if not check(ready, "the copies did not start listening"):
            return 1
        if not check(wait_for(lambda: Copy.listening(type("N", (), {"port": nginx_port})()),
                              START_S), "nginx did not start: " + nginx.output()):
            return 1

        # A copy's first capture also starts the browser engine's processes;
        # that is no part of serving, so each copy makes one first.
        for c in copies:
            check_answers(c.name + " warming up", [fetch(c.port, pages.url(0, "?warm"))], [0])

        numbers = list(range(REQUESTS))
        urls = [pages.url(n, "?two") for n in numbers]
        answers, _ = send_all(nginx_port, urls)
        check_answers("two copies", answers, numbers)
        served = [[n for n, u in zip(numbers, urls) if c.served(u)] for c in copies]
        for c, pages_served in zip(copies, served):
            check(pages_served, c.name + " served none of the requests")
        print("pages served by copy1 %s, copy2 %s" % (served[0], served[1]), flush=True)
        if bench:
            compare_times(copies, nginx_port, pages, numbers)

        # A copy that goes away: SIGTERM ends it with its state written, and
        # nginx sends everything to the other one.
        status = copies[1].process.stop()
        check(status == 0, "copy2 ended with %r after SIGTERM" % status)
        state = open(copies[1].ini).read() if os.path.exists(copies[1].ini) else ""
        check("ActivePage=sz:BrowserPage" in state, "copy2 did not write its state: " + state)
        urls = [pages.url(n, "?left") for n in (1, 2, 3)]
        answers = [fetch(nginx_port, u) for u in urls]
        check_answers("one copy left", answers, [1, 2, 3])
        check(all(copies[0].served(u) for u in urls), "copy1 did not serve what copy2 left")
    finally:
        pages.close()
        for process in reversed(started):
            process.stop(10)
            process.close()
        if failures:
            for process in started:
                print("--- " + process.log_path + "\n" + process.output()[-3000:])
        shutil.rmtree(root, ignore_errors=True)
    if failures:
        return 1
    print("two copies behind nginx: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())

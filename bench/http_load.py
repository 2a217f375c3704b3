#!/usr/bin/python3
"""Load run against the HTTP snapshot service of a running Vistrel.

Starts Xvfb, a page server on 127.0.0.1 and the program with its own settings
folder and a free HttpPort, then holds 200 connections open at once and sends
1000 requests: 30 snapshot requests for pages of the page server, the rest
refused addresses, other methods and malformed requests. Prints what came
back and exits non-zero when a snapshot request went without its thumbnail,
another request without an immediate answer or a clear error status, the
program stopped, or its resident memory moved by more than 10 %.

Standard library only; every byte goes to 127.0.0.1.
"""

import argparse
import collections
import hashlib
import http.server
import os
import random
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HOST = "127.0.0.1"
TOTAL_REQUESTS = 1000
CAPTURES = 30
CONNECTIONS = 200
TRICKLERS = 5
# A refused or malformed request is answered without any of the service's
# waits (the shortest of which is 500 ms); this leaves room for a main loop
# that is busy drawing a capture.
IMMEDIATE_S = 3.0
CAPTURE_TIMEOUT_S = 150.0
OTHER_TIMEOUT_S = 40.0
RUN_BOUND_S = 420.0
MEMORY_TOLERANCE = 0.10
IDLE_AT_CLOSE = 50
CLOSE_BOUND_S = 5.0


# ---------------------------------------------------------------- page server


def page_html(index):
    colour = "#%02x%02x%02x" % ((index * 53) % 256, (index * 97) % 256, (index * 31) % 256)
    return ("<!DOCTYPE html><html><head><title>Page %d</title></head>"
            "<body style='background:%s;margin:0'><h1>Page %d</h1></body></html>"
            % (index, colour, index)).encode()


class PageHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"
    requested = collections.Counter()
    lock = threading.Lock()

    def do_GET(self):
        path = self.path.split("?", 1)[0]
        with PageHandler.lock:
            PageHandler.requested[path] += 1
        body = None
        if path == "/never":
            # A page that does not finish loading while the program closes.
            time.sleep(20)
            self.send_error(404)
            return
        if path.startswith("/page/"):
            try:
                body = page_html(int(path[len("/page/"):]))
            except ValueError:
                body = None
        if body is None:
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def start_page_server():
    server = http.server.ThreadingHTTPServer((HOST, 0), PageHandler)
    server.daemon_threads = True
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    return server


# ------------------------------------------------------------------- program


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind((HOST, 0))
        return s.getsockname()[1]


def start_xvfb():
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
        pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + 20
    while not number.endswith(b"\n") and time.monotonic() < deadline:
        chunk = os.read(read_end, 16)
        if not chunk:
            break
        number += chunk
    os.close(read_end)
    if not number.strip():
        xvfb.kill()
        raise RuntimeError("Xvfb did not report a display")
    return xvfb, ":" + number.decode().strip()


def rss_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def descendants(pid):
    children = collections.defaultdict(list)
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            children[int(fields[1])].append(int(entry))
        except (OSError, IndexError):
            continue
    out, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            out.append(child)
            todo.append(child)
    return out


def rss_of_descendants_kb(pid):
    total = 0
    for child in descendants(pid):
        try:
            total += rss_kb(child)
        except OSError:
            pass
    return total


def established_connections(pid, port):
    """Sockets of the program that are established connections on the port."""
    inodes = set()
    for table in ("/proc/%d/net/tcp" % pid, "/proc/%d/net/tcp6" % pid):
        try:
            with open(table) as f:
                next(f)
                for line in f:
                    fields = line.split()
                    local_port = int(fields[1].rsplit(":", 1)[1], 16)
                    if local_port == port and fields[3] == "01":
                        inodes.add(fields[9])
        except OSError:
            continue
    count = 0
    for fd in os.listdir("/proc/%d/fd" % pid):
        try:
            target = os.readlink("/proc/%d/fd/%s" % (pid, fd))
        except OSError:
            continue
        if target.startswith("socket:[") and target[8:-1] in inodes:
            count += 1
    return count


def alive(process):
    return process.poll() is None


# ------------------------------------------------------------------ requests


class Request:
    def __init__(self, kind, data, expect, trickle=False, url=None, abort=False):
        self.kind = kind          # shown in the report
        self.data = data          # bytes to send
        self.expect = expect      # "thumbnail", "immediate" or "error"
        self.trickle = trickle    # one byte a second
        self.url = url            # the page of a snapshot request
        self.abort = abort        # the client closes after a part of its request


def jpeg_size(body):
    """(width, height) from the frame header of a JPEG file, or None."""
    if body[:2] != b"\xff\xd8":
        return None
    at = 2
    while at + 9 < len(body):
        if body[at] != 0xFF:
            return None
        marker = body[at + 1]
        length = int.from_bytes(body[at + 2:at + 4], "big")
        if 0xC0 <= marker <= 0xCF and marker not in (0xC4, 0xC8, 0xCC):
            height = int.from_bytes(body[at + 5:at + 7], "big")
            width = int.from_bytes(body[at + 7:at + 9], "big")
            return width, height
        at += 2 + length
    return None


def build_requests(page_port, rng):
    page = "http://%s:%d" % (HOST, page_port)
    secret = page + "/secret"
    requests = []
    for i in range(CAPTURES):
        url = "%s/page/%d" % (page, i)
        requests.append(Request(
            "snapshot", ("GET /?url=%s HTTP/1.1\r\nHost: %s\r\nConnection: close\r\n\r\n"
                         % (url, HOST)).encode(), "thumbnail", url=url))

    refused = [
        "file:///etc/passwd", "FILE:///etc/passwd", "file%3A%2F%2F%2Fetc%2Fpasswd",
        "%66ile:///etc/passwd", "%20file:///etc/passwd", "fi%09le:///etc/passwd",
        "javascript:alert(1)", "JavaScript%3Aalert(document.cookie)", "data:text/html,<b>x</b>",
        "about:blank", "ftp://%s/" % HOST, "view-source:" + secret, "blob:" + secret,
        "webkit://gpu", "mailto:x@%s" % HOST, "file:%00http://" + HOST, "x-unknown:abc",
    ]
    methods = ["DELETE", "PUT", "OPTIONS", "PATCH", "TRACE", "PROPFIND", "FOO"]

    def refused_get(n):
        url = refused[n % len(refused)]
        verb = ("GET", "HEAD")[n % 2]
        return Request("refused scheme (%s)" % verb,
                       ("%s /?url=%s HTTP/1.1\r\nHost: %s\r\n\r\n" % (verb, url, HOST)).encode(),
                       "immediate")

    def refused_post(n):
        body = "url=" + refused[n % len(refused)]
        return Request("refused scheme (POST form)",
                       ("POST /?url=%s HTTP/1.1\r\nHost: %s\r\nContent-Type: "
                        "application/x-www-form-urlencoded\r\nContent-Length: %d\r\n\r\n%s"
                        % (secret, HOST, len(body), body)).encode(), "immediate")

    def other_method(n):
        verb = methods[n % len(methods)]
        extra = "Content-Length: 5\r\n\r\nhello" if verb in ("PUT", "PATCH") else "\r\n"
        # A servable address: queuing it would show in the page server's log.
        return Request("method %s" % verb,
                       ("%s /?url=%s HTTP/1.1\r\nHost: %s\r\n%s" % (verb, secret, HOST, extra)
                        ).encode(), "immediate")

    def bad_escapes(n):
        targets = ["/%zz%?url=javascript%3Aalert%zz%4&x=%G1%",
                   "/?url=file%3a%2f%2f%2fetc%2fpasswd%&%%%=%",
                   "/%%%%?url=data%3A%ZZ%",
                   "/?%75rl=file:///etc/pass%2"]
        return Request("bad percent escapes",
                       ("GET %s HTTP/1.1\r\nHost: %s\r\n\r\n" % (targets[n % len(targets)], HOST)
                        ).encode(), "immediate")

    def long_query(_):
        query = "url=file:///" + "a" * (100 * 1024)
        return Request("100 kB query", ("GET /?%s HTTP/1.1\r\nHost: %s\r\n\r\n"
                                        % (query, HOST)).encode(), "error")

    def many_headers(_):
        lines = "".join("X-Filler-%d: v\r\n" % i for i in range(2000))
        return Request("2000 header lines", ("GET /?url=%s HTTP/1.1\r\nHost: %s\r\n%s\r\n"
                                             % (secret, HOST, lines)).encode(), "error")

    def long_header(_):
        return Request("40 kB header line", ("GET /?url=%s HTTP/1.1\r\nHost: %s\r\nX-Long: %s"
                                             "\r\n\r\n" % (secret, HOST, "b" * 40960)).encode(),
                       "error")

    def malformed(n):
        # A lenient reading of these is a refused request, never a capture.
        refused_url = "file:///etc/passwd"
        cases = [
            ("no Host in HTTP/1.1", ("GET /?url=%s HTTP/1.1\r\n\r\n" % refused_url).encode()),
            ("HTTP/9.9", ("GET /?url=%s HTTP/9.9\r\nHost: x\r\n\r\n" % refused_url).encode()),
            ("header without colon",
             ("GET /?url=%s HTTP/1.1\r\nHost: x\r\nno colon here\r\n\r\n" % refused_url).encode()),
            ("huge Content-Length",
             ("POST /?url=%s HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999999\r\n\r\n"
              % refused_url).encode()),
            ("bad Content-Length",
             ("POST /?url=%s HTTP/1.1\r\nHost: x\r\nContent-Length: abc\r\n\r\n" % refused_url
              ).encode()),
            ("chunked body over the bound",
             ("POST /?url=%s HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
              % refused_url).encode() + b"".join(b"4000\r\n" + b"c" * 0x4000 + b"\r\n"
                                            for _ in range(6)) + b"0\r\n\r\n"),
            ("garbage request line", b"\x00\x01\x02 \xff\xfe /\r\n\r\n"),
            ("space in target", ("GET /?url=file:/// etc HTTP/1.1\r\nHost: x\r\n\r\n").encode()),
        ]
        name, data = cases[n % len(cases)]
        return Request("malformed: " + name, data, "error-or-empty")

    def not_http(n):
        # No method and target to answer to: the HTTP library closes these.
        cases = [("TLS hello", b"\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03" + bytes(range(32))),
                 ("a line without spaces", b"GARBAGE\r\n\r\n")]
        name, data = cases[n % len(cases)]
        return Request("not HTTP: " + name, data, "error-or-close")

    def half_then_close(_):
        return Request("client closes mid-request",
                       ("GET /?url=%s HTTP/1.1\r\nHo" % secret).encode(), "none", abort=True)

    makers = [(refused_get, 0.36), (refused_post, 0.08), (other_method, 0.18),
              (bad_escapes, 0.12), (malformed, 0.14), (not_http, 0.02), (long_query, 0.03), (many_headers, 0.03),
              (long_header, 0.02), (half_then_close, 0.02)]
    rest = TOTAL_REQUESTS - CAPTURES - TRICKLERS
    counts = [int(share * rest) for _, share in makers]
    counts[0] += rest - sum(counts)
    for (make, _), count in zip(makers, counts):
        requests.extend(make(n) for n in range(count))
    for _ in range(TRICKLERS):
        requests.append(Request(
            "a byte a second", ("GET /?url=%s HTTP/1.1\r\nHost: %s\r\n\r\n" % (secret, HOST)
                                ).encode(), "error", trickle=True))
    rng.shuffle(requests)
    return requests


def parse_answer(raw):
    """(status, headers in lower case, body) or (None, {}, b"")."""
    head, sep, body = raw.partition(b"\r\n\r\n")
    if not sep or not head.startswith(b"HTTP/"):
        return None, {}, b""
    lines = head.split(b"\r\n")
    try:
        status = int(lines[0].split()[1])
    except (IndexError, ValueError):
        return None, {}, b""
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(b":")
        headers[name.strip().lower().decode("latin-1")] = value.strip().decode("latin-1")
    return status, headers, body


class Result:
    def __init__(self, request):
        self.request = request
        self.status = None
        self.headers = {}
        self.body = b""
        self.latency = None
        self.problem = None


def read_all(sock, limit_s):
    """Everything the service sends until it closes, within the time limit.
    Blocking reads return what has arrived even when a reset follows it."""
    chunks = []
    deadline = time.monotonic() + limit_s
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            break
        sock.settimeout(left)
        try:
            chunk = sock.recv(65536)
        except (socket.timeout, OSError):
            break
        if not chunk:
            break
        chunks.append(chunk)
    return b"".join(chunks)


def send(sock, request):
    """Sends the request; a trickle stops as soon as an answer has come."""
    try:
        if not request.trickle:
            sock.sendall(request.data)
            return
        for i in range(len(request.data)):
            sock.sendall(request.data[i:i + 1])
            try:
                if sock.recv(1, socket.MSG_PEEK | socket.MSG_DONTWAIT) is not None:
                    return
            except BlockingIOError:
                pass
            time.sleep(1.0)
    except OSError:
        pass  # an early answer (431, 413) may end the connection first


def judge(result):
    r = result.request
    status, headers, body = result.status, result.headers, result.body
    kind = headers.get("content-type", "")
    if r.expect == "none":
        return None
    if r.expect == "thumbnail":
        if status != 200 or kind != "image/jpeg":
            return "no thumbnail: status %s, type %r" % (status, kind)
        if headers.get("content-length") != str(len(body)):
            return "length %s for %d bytes" % (headers.get("content-length"), len(body))
        size = jpeg_size(body)
        if size != (320, 240):
            return "JPEG of size %s" % (size,)
        return None
    if status is None and r.expect == "error-or-close" and result.latency <= IMMEDIATE_S:
        return None
    if status is None:
        return "no answer"
    if kind == "image/jpeg":
        return "a thumbnail for a request that queues nothing"
    empty_answer = status == 200 and kind.startswith("text/html") and not body
    if r.expect == "immediate" and not empty_answer and status < 400:
        return "status %d, type %r, %d bytes" % (status, kind, len(body))
    if r.expect == "error" and status < 400:
        return "status %d instead of an error" % status
    if r.expect == "error-or-empty" and not empty_answer and status < 400:
        return "status %d, type %r, %d bytes" % (status, kind, len(body))
    # A request that never completes ends with 408 at the request timeout.
    if status != 408 and result.latency > IMMEDIATE_S:
        return "answered after %.1f s" % result.latency
    return None


def run_load(port, requests, pid):
    todo = collections.deque(requests)
    lock = threading.Lock()
    results = []
    everyone_in = threading.Barrier(CONNECTIONS + 1)
    go = threading.Event()
    peak = {"client": 0, "program": 0}
    state = {"open": 0}

    def opened(delta):
        with lock:
            state["open"] += delta
            peak["client"] = max(peak["client"], state["open"])

    def one(request, first):
        result = Result(request)
        with lock:
            results.append(result)
        sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        try:
            sock.settimeout(10)
            try:
                sock.connect((HOST, port))
            except OSError as error:
                result.problem = "connect: %s" % error
                return
            opened(1)
            try:
                if first:
                    everyone_in.wait(60)
                    go.wait(60)
                limit = CAPTURE_TIMEOUT_S if request.expect == "thumbnail" else OTHER_TIMEOUT_S
                if request.abort:
                    sock.sendall(request.data)
                    return
                started = time.monotonic()
                send(sock, request)
                sent = started if request.trickle else time.monotonic()
                raw = read_all(sock, limit)
                result.latency = time.monotonic() - sent
                result.status, result.headers, result.body = parse_answer(raw)
            finally:
                opened(-1)
        finally:
            sock.close()

    def worker():
        first = True
        while True:
            with lock:
                if not todo:
                    return
                request = todo.popleft()
            try:
                one(request, first)
            except threading.BrokenBarrierError:
                pass
            first = False

    threads = [threading.Thread(target=worker, daemon=True) for _ in range(CONNECTIONS)]
    for thread in threads:
        thread.start()
    try:
        everyone_in.wait(60)
        # The program accepts what the kernel has queued within moments.
        until = time.monotonic() + 5
        while time.monotonic() < until:
            peak["program"] = max(peak["program"], established_connections(pid, port))
            if peak["program"] >= CONNECTIONS:
                break
            time.sleep(0.1)
    except threading.BrokenBarrierError:
        pass
    go.set()
    deadline = time.monotonic() + RUN_BOUND_S
    for thread in threads:
        thread.join(max(0.0, deadline - time.monotonic()))
    if any(thread.is_alive() for thread in threads):
        raise RuntimeError("the load did not finish within %d s" % RUN_BOUND_S)
    return results, peak


# ---------------------------------------------------------------- single shot


def capture_once(port, url):
    with socket.create_connection((HOST, port), timeout=10) as sock:
        sock.sendall(("GET /?url=%s HTTP/1.1\r\nHost: %s\r\n\r\n" % (url, HOST)).encode())
        start = time.monotonic()
        raw = read_all(sock, CAPTURE_TIMEOUT_S)
    status, headers, body = parse_answer(raw)
    ok = status == 200 and headers.get("content-type") == "image/jpeg" and \
        jpeg_size(body) == (320, 240)
    return ok, time.monotonic() - start


def wait_listening(port, process, bound_s=30):
    import socket
    deadline = time.monotonic() + bound_s
    while time.monotonic() < deadline and alive(process):
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
            if s.connect_ex((HOST, port)) == 0:
                return True
        time.sleep(0.2)
    return False


def close_under_load(program, port, page):
    """Sends SIGTERM while a snapshot request waits for a page that does not
    load and idle connections are open; returns the seconds until the program
    ended, its exit status and what the waiting request got."""
    idle = [socket.create_connection((HOST, port), timeout=10) for _ in range(IDLE_AT_CLOSE)]
    waiting = socket.create_connection((HOST, port), timeout=10)
    waiting.sendall(("GET /?url=%s/never HTTP/1.1\r\nHost: %s\r\n\r\n" % (page, HOST)).encode())
    time.sleep(2.0)  # the request is in its waits now
    start = time.monotonic()
    program.send_signal(signal.SIGTERM)
    try:
        status = program.wait(CLOSE_BOUND_S * 3)
    except subprocess.TimeoutExpired:
        status = None
    took = time.monotonic() - start
    status_code, headers, body = parse_answer(read_all(waiting, 1.0))
    if status_code is None:
        end = "was disconnected"
    else:
        end = "got status %d, %r, %d bytes" % (status_code, headers.get("content-type"), len(body))
    for sock in idle + [waiting]:
        sock.close()
    return took, status, end


# ---------------------------------------------------------------------- main


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--report", help="also write the output to this Markdown file")
    args = parser.parse_args()

    lines = []

    def say(text=""):
        print(text, flush=True)
        lines.append(text)

    failures = []
    work = tempfile.mkdtemp(prefix="vistrel-http-load-")
    xvfb = program = pages = None
    log = open(os.path.join(work, "program.log"), "wb")
    try:
        pages = start_page_server()
        page_port = pages.server_address[1]
        xvfb, display = start_xvfb()
        port = free_port()
        thumbs = os.path.join(work, "thumbs")
        os.makedirs(os.path.join(work, "config", "Quentara Ltd."))
        with open(os.path.join(work, "config", "Quentara Ltd.", "Vistrel.ini"), "w") as f:
            f.write("[Config]\nHttpPort=dword:%d\nSaveDirectory=sz:%s\n" % (port, thumbs))
        env = dict(os.environ, DISPLAY=display, XDG_CONFIG_HOME=os.path.join(work, "config"),
                   GDK_BACKEND="x11", NO_AT_BRIDGE="1")
        env.pop("WAYLAND_DISPLAY", None)
        program = subprocess.Popen([args.binary], env=env, stdout=log, stderr=subprocess.STDOUT,
                                   stdin=subprocess.DEVNULL)
        if not wait_listening(port, program):
            raise RuntimeError("the program does not listen on port %d" % port)

        page = "http://%s:%d" % (HOST, page_port)
        warm = []
        for i in range(2):
            ok, took = capture_once(port, "%s/page/%d" % (page, 900 + i))
            if not ok:
                raise RuntimeError("warm-up capture %d got no thumbnail" % i)
            warm.append(took)
        time.sleep(1.0)
        before = rss_kb(program.pid)
        before_children = rss_of_descendants_kb(program.pid)

        requests = build_requests(page_port, random.Random(6))
        started = time.monotonic()
        results, peak = run_load(port, requests, program.pid)
        elapsed = time.monotonic() - started

        running = alive(program)
        check_ok, check_took = (False, 0.0)
        if running:
            check_ok, check_took = capture_once(port, page + "/page/950")
        time.sleep(1.0)
        after = rss_kb(program.pid) if alive(program) else 0
        after_children = rss_of_descendants_kb(program.pid) if alive(program) else 0

        by_status = collections.Counter()
        by_kind = collections.defaultdict(collections.Counter)
        slowest = collections.defaultdict(float)
        latencies = []
        immediate = []
        for result in results:
            result.problem = result.problem or judge(result)
            if result.status is not None:
                label = str(result.status)
            elif result.request.abort:
                label = "closed by client"
            elif result.request.expect == "error-or-close" and (result.latency or 0) <= IMMEDIATE_S:
                label = "closed at once"
            else:
                label = "no answer"
            by_status[label] += 1
            kind = result.request.kind.split(" (")[0].split(":")[0]
            by_kind[kind][label] += 1
            slowest[kind] = max(slowest[kind], result.latency or 0.0)
            if result.request.expect == "thumbnail" and result.latency is not None:
                latencies.append(result.latency)
            elif result.latency is not None and not result.request.trickle:
                immediate.append(result.latency)
        problems = [r for r in results if r.problem]
        missing = [r.request.url for r in results if r.request.expect == "thumbnail" and
                   not os.path.exists(os.path.join(
                       thumbs, hashlib.md5(r.request.url.encode()).hexdigest() + ".jpg"))]
        secret_loads = PageHandler.requested["/secret"]

        say("HTTP load on Vistrel (%s), %s" % (os.path.basename(args.binary),
                                                time.strftime("%Y-%m-%d %H:%M")))
        say("requests sent: %d (%d snapshot requests, %d others) in %.1f s"
            % (len(results), sum(r.request.expect == "thumbnail" for r in results),
               sum(r.request.expect != "thumbnail" for r in results), elapsed))
        say("connections open at once: %d held by the client, %d seen in the program"
            % (peak["client"], peak["program"]))
        say("answers by status: " + ", ".join("%s: %d" % (k, v) for k, v in
                                               sorted(by_status.items())))
        say("answers by kind of request:")
        for kind in sorted(by_kind):
            say("  %-26s %-28s slowest %.2f s" % (
                kind, ", ".join("%s: %d" % (k, v) for k, v in sorted(by_kind[kind].items())),
                slowest[kind]))
        if latencies:
            say("snapshot requests: %d thumbnails, latency median %.2f s, max %.2f s "
                "(served one at a time; a request waits for those ahead of it)"
                % (len(latencies), statistics.median(latencies), max(latencies)))
        say("warm-up captures alone: %s s" % ", ".join("%.2f" % t for t in warm))
        if immediate:
            say("other requests: latency median %.3f s, max %.3f s"
                % (statistics.median(immediate), max(immediate)))
        say("thumbnail files missing from the save folder: %d" % len(missing))
        say("refused or unserved addresses loaded by the browser: %d" % secret_loads)
        say("program running after the run: %s; a capture after it: %s (%.2f s)"
            % ("yes" if running else "NO", "thumbnail" if check_ok else "FAILED", check_took))
        change = (after - before) / before if before else 0.0
        say("memory (VmRSS of the program): before %d kB, after %d kB (%+.1f %%)"
            % (before, after, 100 * change))
        say("memory of its web processes (for information): before %d kB, after %d kB"
            % (before_children, after_children))

        for r in problems[:20]:
            say("  problem: %s: %s" % (r.request.kind, r.problem))
        if problems:
            failures.append("%d requests went wrong" % len(problems))
        if len(results) != TOTAL_REQUESTS:
            failures.append("%d requests sent, not %d" % (len(results), TOTAL_REQUESTS))
        if peak["client"] < CONNECTIONS or peak["program"] < CONNECTIONS:
            failures.append("fewer than %d connections at once" % CONNECTIONS)
        if missing:
            failures.append("%d thumbnail files missing" % len(missing))
        if secret_loads:
            failures.append("a refused address was loaded")
        if not running or not check_ok:
            failures.append("the program stopped serving")
        if abs(change) > MEMORY_TOLERANCE:
            failures.append("memory moved by %.1f %%" % (100 * change))
        closed_s, exit_status, waiting_end = close_under_load(program, port, page)
        say("close with a request waiting and %d idle connections: exit status %s after %.2f s; "
            "the waiting request %s" % (IDLE_AT_CLOSE, exit_status, closed_s, waiting_end))
        if exit_status != 0 or closed_s > CLOSE_BOUND_S:
            failures.append("the program did not close cleanly at once")
        say("result: " + ("PASS" if not failures else "FAIL: " + "; ".join(failures)))
    except Exception as error:  # the report says what stopped the run
        failures.append(str(error))
        say("result: FAIL: %s" % error)
    finally:
        if program and alive(program):
            program.send_signal(signal.SIGTERM)
            try:
                program.wait(10)
            except subprocess.TimeoutExpired:
                program.kill()
                program.wait()
        if failures and program:
            log.flush()
            with open(log.name, "rb") as f:
                tail = f.read().decode("utf-8", "replace").splitlines()[-15:]
            print("last lines of the program's log:\n  " + "\n  ".join(tail), file=sys.stderr)
        log.close()
        if xvfb:
            xvfb.terminate()
            xvfb.wait()
        if pages:
            pages.shutdown()
        shutil.rmtree(work, ignore_errors=True)

    if args.report:
        with open(args.report, "w") as f:
            f.write("# HTTP load on the snapshot service\n\n"
                    "Latest output of `bench/http-load` (run from the project root).\n\n```\n")
            f.write("\n".join(lines) + "\n```\n")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

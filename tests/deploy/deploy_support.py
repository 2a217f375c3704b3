"""What the deployment tests share: a page server on loopback, free ports,
programs started in groups of their own and ended by the test."""

import hashlib
import http.server
import os
import signal
import socket
import subprocess
import threading
import time
import urllib.parse


def free_port():
    """A loopback port nobody listens on right now."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def md5(text):
    return hashlib.md5(text.encode()).hexdigest()


def wait_for(condition, seconds, step=0.1):
    """Waits until condition() holds; whether it did within the time."""
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(step)
    return True


class PageServer:
    """Serves /page/<n> on 127.0.0.1 (or the given address) at a free port: a
    page filled with the colour of n, so a thumbnail shows which page it is.
    A query's delay=S holds the answer S seconds; any other query is ignored.
    Remembers the paths asked for."""

    COLOURS = [(230, 25, 75), (60, 180, 75), (255, 225, 25), (0, 130, 200),
               (245, 130, 48), (145, 30, 180), (70, 240, 240), (240, 50, 230)]

    def __init__(self, host="127.0.0.1"):
        self.host = host
        requests = self.requests = []

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                requests.append(self.path)
                path = self.path.split("?")[0]
                if not path.startswith("/page/"):
                    self.send_error(404)
                    return
                query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
                if "delay" in query:
                    time.sleep(float(query["delay"][0]))
                r, g, b = PageServer.COLOURS[int(path[6:]) % len(PageServer.COLOURS)]
                body = ("<!DOCTYPE html><html><head><style>html,body{margin:0;height:100%%;"
                        "background:rgb(%d,%d,%d)}</style></head><body></body></html>"
                        % (r, g, b)).encode()
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer((host, 0), Handler)
        self.port = self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def url(self, n, query=""):
        return "http://%s:%d/page/%d%s" % (self.host, self.port, n, query)

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class Started:
    """A program started in a process group of its own, its output in a file.
    stop() asks it to end with SIGTERM; close() makes sure the group is gone."""

    def __init__(self, argv, env, log_path):
        self.log_path = log_path
        self.log = open(log_path, "wb")
        self.process = subprocess.Popen(argv, env=env, stdout=self.log,
                                        stderr=subprocess.STDOUT, start_new_session=True)

    def output(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode(errors="replace")

    def stop(self, seconds=20):
        """SIGTERM to the program itself; its exit status, or None if it hung."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        try:
            return self.process.wait(seconds)
        except subprocess.TimeoutExpired:
            return None

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        try:
            # Whatever the program started in its group goes too.
            os.killpg(self.process.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass
        self.log.close()


def clean_environment(**extra):
    """The test's environment without a display, plus extra variables."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update(extra)
    return env

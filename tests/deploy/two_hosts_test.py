#!/usr/bin/env python3
"""Two copies of the HTTP service on two hosts behind HAProxy, as
deploy/haproxy.cfg describes them.

Each host is a network namespace the test makes, joined to the test's own
namespace by a bridge on a private subnet; each copy starts there the way
deploy/vistrel@.service starts it (listening on its host's address instead
of 127.0.0.1, and with the private-address block lifted, since the test's
page server sits on the bridge). HAProxy runs in the test's namespace with
deploy/haproxy.cfg, its ports and servers replaced. Nothing leaves the
machine: the subnet exists only between the test's namespaces.

Checks, each run of simultaneous requests for different pages:
  - with both hosts up, 16 requests for pages that take 2 s each: every
    answer is its own page (the time taken is the yardstick);
  - the same with one host's link taken down once half the answers are in:
    every request is still answered with its own page, within twice the
    both-up time;
  - SIGTERM to one copy once half the answers are in: that copy answers
    what it holds (among it a slow request sent straight to it just before),
    a new request straight to it meanwhile gets 503 at once and so does
    /health, it ends with 0, and no client of HAProxy sees anything but its
    own page.

Needs root (namespaces, links, a bridge); skipped otherwise.

    two_hosts_test.py <source folder> <vistrel executable>
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import two_copies_test as pair  # noqa: E402
from deploy_support import PageServer, Started, free_port, wait_for  # noqa: E402

SKIP = 77
REQUESTS = 8
# Two rounds of slow pages on each of the four views (two copies of two).
TIMED_REQUESTS = 16
TIMED_PAGE_S = 2
START_S = 60
check = pair.check


def ip(*args, netns=None):
    argv = ["ip"] + (["-n", netns] if netns else []) + list(args)
    subprocess.run(argv, check=True, capture_output=True, timeout=30)


class Network:
    """A bridge in the test's namespace with the given address and a host
    namespace behind it for each address of hosts; all gone on close()."""

    def __init__(self, tag, subnet, hosts):
        self.tag = tag
        self.bridge = tag + "br"
        self.gateway = subnet + ".1"
        self.links, self.namespaces = [], []
        ip("link", "add", self.bridge, "type", "bridge")
        ip("addr", "add", self.gateway + "/24", "dev", self.bridge)
        ip("link", "set", self.bridge, "up")
        for i, address in enumerate(hosts, 1):
            ns, link = "%sh%d" % (tag, i), "%sv%d" % (tag, i)
            ip("netns", "add", ns)
            self.namespaces.append(ns)
            ip("link", "add", link, "type", "veth", "peer", "name", "eth0", "netns", ns)
            self.links.append(link)
            ip("link", "set", link, "master", self.bridge, "up")
            ip("addr", "add", address + "/24", "dev", "eth0", netns=ns)
            ip("link", "set", "eth0", "up", netns=ns)
            ip("link", "set", "lo", "up", netns=ns)
            ip("route", "add", "default", "via", self.gateway, netns=ns)

    def take_down(self, i):
        ip("link", "set", self.links[i], "down")

    def close(self):
        for link in self.links:
            subprocess.run(["ip", "link", "del", link], capture_output=True)
        for ns in self.namespaces:
            subprocess.run(["ip", "netns", "del", ns], capture_output=True)
        subprocess.run(["ip", "link", "del", self.bridge], capture_output=True)


class HostCopy:
    """A copy as the unit starts it, inside a host namespace."""

    def __init__(self, name, netns, address, port, unit_text, root, binary):
        self.name, self.address, self.port = name, address, port
        folder = os.path.join(root, name)
        env, pre, start = pair.unit_commands(unit_text, str(port), folder + "/state",
                                             folder + "/run", binary, folder + "/cache")
        # The test's bus is not reachable from another namespace.
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        for argv in pre:
            subprocess.run(argv, env=env, check=True, timeout=30)
        ini = os.path.join(env["XDG_CONFIG_HOME"], "Quentara Ltd.", "Vistrel.ini")
        settings = open(ini).read()
        for key in ("BindAddress=sz:127.0.0.1", "BlockPrivateAddresses=dword:1"):
            check(key in settings, "the unit writes " + key)
        settings = settings.replace("BindAddress=sz:127.0.0.1", "BindAddress=sz:" + address)
        settings = settings.replace("BlockPrivateAddresses=dword:1", "BlockPrivateAddresses=dword:0")
        with open(ini, "w") as f:
            f.write(settings)
        self.process = Started(["ip", "netns", "exec", netns] + start, env,
                               os.path.join(root, name + ".log"))

    def base(self):
        return "http://%s:%d" % (self.address, self.port)

    def status_of(self, path, seconds=60):
        try:
            with urllib.request.urlopen(self.base() + path, timeout=seconds) as answer:
                return answer.status
        except urllib.error.HTTPError as error:
            return error.code
        except Exception:
            return None

    def served(self, url):
        return any(line.startswith("Request: ") and line.endswith(url)
                   for line in self.process.output().splitlines())


def start_haproxy(source, root, port, copies):
    conf = open(os.path.join(source, "deploy/haproxy.cfg")).read()
    replacements = [("bind :80", "bind 127.0.0.1:%d" % port),
                    ("127.0.0.1:8081 ", "%s:%d " % (copies[0].address, copies[0].port)),
                    ("127.0.0.1:8082 ", "%s:%d " % (copies[1].address, copies[1].port))]
    for old, new in replacements:
        if not check(conf.count(old) == 1, "deploy/haproxy.cfg should hold %r once" % old):
            return None
        conf = conf.replace(old, new)
    path = os.path.join(root, "haproxy.cfg")
    with open(path, "w") as f:
        f.write(conf)
    return Started(["haproxy", "-db", "-f", path], dict(os.environ),
                   os.path.join(root, "haproxy.log"))


def run_with(port, urls, numbers, at_half):
    """Sends the requests at once; when half the answers are in, runs
    at_half. The answers in order and the time taken."""
    answers = [None] * len(urls)
    done = threading.Semaphore(0)
    start = threading.Barrier(len(urls) + 1)

    def one(i):
        start.wait()
        answers[i] = pair.fetch(port, urls[i])
        done.release()

    threads = [threading.Thread(target=one, args=(i,)) for i in range(len(urls))]
    for t in threads:
        t.start()
    start.wait()
    began = time.monotonic()
    for _ in range(len(urls) // 2):
        done.acquire()
    if at_half:
        at_half()
    for t in threads:
        t.join()
    return answers, time.monotonic() - began


def main():
    if os.geteuid() != 0:
        print("skipped: network namespaces need root")
        return SKIP
    if not shutil.which("haproxy"):
        print("skipped: haproxy is not installed (scripts/setup.sh installs it)")
        return SKIP
    source, binary = sys.argv[1], sys.argv[2]
    unit = open(os.path.join(source, "deploy/vistrel@.service")).read()
    root = tempfile.mkdtemp(prefix="vistrel-two-hosts-")
    os.chmod(root, 0o755)
    tag = "vt%d" % (os.getpid() % 100000)
    subnet = "10.231.%d" % (os.getpid() % 250)
    started, network, pages = [], None, None
    try:
        network = Network(tag, subnet, [subnet + ".11", subnet + ".12"])
        pages = PageServer(network.gateway)
        copies = [HostCopy("copy%d" % (i + 1), network.namespaces[i], "%s.%d" % (subnet, 11 + i),
                           free_port(), unit, root, binary) for i in range(2)]
        started += [c.process for c in copies]
        if not check(wait_for(lambda: all(c.status_of("/health", 2) == 200 for c in copies),
                              START_S), "the copies did not start serving"):
            return 1
        # The browser engine's processes start with a copy's first capture.
        for c in copies:
            pair.check_answers(c.name + " warming up",
                               [pair.fetch_from(c.base(), pages.url(0, "?warm"))], [0])
        proxy_port = free_port()
        proxy = start_haproxy(source, root, proxy_port, copies)
        if proxy is None:
            return 1
        started.append(proxy)
        if not check(wait_for(lambda: pair.fetch_from("http://127.0.0.1:%d" % proxy_port,
                                                      pages.url(0, "?up"))[0] == 200, START_S),
                     "HAProxy did not serve: " + proxy.output()):
            return 1
        numbers = list(range(REQUESTS))

        # The timed runs: pages slow enough (2 s each, two rounds per view)
        # that the run measures the copies' work, not the few seconds
        # HAProxy takes to find a vanished host.
        timed = [n % len(PageServer.COLOURS) for n in range(TIMED_REQUESTS)]

        def timed_urls(run):
            return [pages.url(n, "?%s%d&delay=%d" % (run, i, TIMED_PAGE_S))
                    for i, n in enumerate(timed)]

        urls = timed_urls("both")
        answers, both_up = run_with(proxy_port, urls, timed, None)
        pair.check_answers("both hosts up", answers, timed)
        check(all(any(c.served(u) for u in urls) for c in copies),
              "both hosts should have served some requests")
        print("both hosts up: %.2f s" % both_up, flush=True)

        # A copy that drains: what it holds is answered, nothing new goes to
        # it, and HAProxy sends what it refuses to the other copy.
        urls = [pages.url(n, "?drain&delay=1") for n in numbers]
        seen = {}

        held_url = pages.url(6, "?held&delay=3")

        def hold():
            seen["held"] = pair.fetch_from(copies[1].base(), held_url)

        holder = threading.Thread(target=hold)

        def stop_copy2():
            # A request straight to the copy, in its line when SIGTERM comes.
            holder.start()
            check(wait_for(lambda: copies[1].served(held_url), 30), "copy2 got no held request")
            copies[1].process.process.send_signal(signal.SIGTERM)
            seen["health"] = copies[1].status_of("/health", 10)
            query = urllib.parse.urlencode({"url": pages.url(5, "?direct")})
            seen["capture"] = copies[1].status_of("/?" + query, 10)

        answers, _ = run_with(proxy_port, urls, numbers, stop_copy2)
        holder.join()
        pair.check_answers("one copy draining", answers, numbers)
        pair.check_answers("the request held during SIGTERM", [seen.get("held")], [6])
        check(seen.get("capture") == 503, "a new capture at the draining copy: %r" % seen)
        check(seen.get("health") == 503, "/health at the draining copy: %r" % seen)
        status = copies[1].process.stop(40)
        check(status == 0, "the drained copy ended with %r" % status)
        print("drain: every request answered with its own page", flush=True)

        # The drained copy back, then its host's link gone in the middle.
        copies[1] = HostCopy("copy2b", network.namespaces[1], copies[1].address,
                             copies[1].port, unit, root, binary)
        started.append(copies[1].process)
        check(wait_for(lambda: copies[1].status_of("/health", 2) == 200, START_S),
              "the copy did not start again")
        pair.check_answers("copy2 warming up again",
                           [pair.fetch_from(copies[1].base(), pages.url(0, "?warm2"))], [0])
        check(wait_for(lambda: "copies/copy2 is UP" in proxy.output(), 30),
              "HAProxy never saw copy2 again: " + proxy.output())
        urls = timed_urls("linkdown")
        answers, one_down = run_with(proxy_port, urls, timed, lambda: network.take_down(1))
        pair.check_answers("one host's link down", answers, timed)
        print("one host's link down: %.2f s, ratio %.2f" % (one_down, one_down / both_up),
              flush=True)
        check(one_down < 2 * both_up, "with a host gone the run took %.2f s, more than twice %.2f s"
              % (one_down, both_up))
    finally:
        for process in reversed(started):
            process.stop(10)
            process.close()
        if pages:
            pages.close()
        if network:
            network.close()
        if pair.failures:
            for process in started:
                print("--- " + process.log_path + "\n" + process.output()[-3000:])
        shutil.rmtree(root, ignore_errors=True)
    if pair.failures:
        return 1
    print("two hosts behind HAProxy: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())

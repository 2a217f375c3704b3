#!/usr/bin/env python3
"""The container image of deploy/Containerfile, built and run with podman.

The base image is imported from the minimal Debian 12 root of
minimal_root_test.py (made once per machine), so nothing but
Debian's archive is reached while building. The image is built with the
package, then run as a pod would run it: read-only root, writable folders
on tmpfs, the settings file mounted read-only in place of a ConfigMap,
the host's network so that it reaches the test's loopback page server. A
capture through it must show its page, /health must answer 200, and a stop
(SIGTERM) must end it with 0.

This machine's runtime needs runc with the cgroupfs manager (crun refuses a
hybrid cgroup hierarchy) and RUN steps in a chroot; both are set here.
Needs root and podman; skipped otherwise.

    container_test.py <source folder> <build folder>
"""

import os
import shutil
import subprocess
import sys
import tempfile
import urllib.error
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import minimal_root_test  # noqa: E402
import two_copies_test as pair  # noqa: E402
from deploy_support import PageServer, free_port, wait_for  # noqa: E402

SKIP = 77
check = pair.check
RUNTIME = ["--runtime", "runc", "--cgroup-manager", "cgroupfs"]


def podman(*args, timeout=900):
    return subprocess.run(["podman"] + list(args), capture_output=True, text=True,
                          timeout=timeout)


def health(base_url):
    try:
        with urllib.request.urlopen(base_url + "/health", timeout=10) as answer:
            return answer.status
    except urllib.error.HTTPError as error:
        return error.code
    except OSError:
        return None


def main():
    if os.geteuid() != 0:
        print("skipped: the container runtime here needs root")
        return SKIP
    for tool in ("podman", "runc", "mmdebstrap"):
        if not shutil.which(tool):
            print("skipped: %s is not installed (scripts/setup.sh installs it)" % tool)
            return SKIP
    source, build = sys.argv[1], sys.argv[2]
    tag = "vistrel-test-%d" % os.getpid()
    base, image, name = "localhost/%s-base" % tag, "localhost/%s:1.0" % tag, tag
    tmp = tempfile.mkdtemp(prefix="vistrel-container-")
    pages = None
    try:
        made = subprocess.run([os.path.join(source, "scripts/package.sh"), tmp + "/context"],
                              env=dict(os.environ, VISTREL_BUILD_DIR=build),
                              capture_output=True, text=True, timeout=600)
        if not check(made.returncode == 0, "package.sh: " + made.stdout + made.stderr):
            return 1
        imported = podman("import", minimal_root_test.base_root(), base)
        if not check(imported.returncode == 0, "podman import: " + imported.stderr):
            return 1
        built = podman("build", "--isolation=chroot", "--build-arg", "BASE=" + base,
                       "-f", os.path.join(source, "deploy/Containerfile"), "-t", image,
                       tmp + "/context")
        if not check(built.returncode == 0, "podman build: " + built.stdout[-3000:]
                     + built.stderr[-3000:]):
            return 1

        port = free_port()
        settings = os.path.join(tmp, "Vistrel.ini")
        # The ConfigMap's settings, on a free port of the host's loopback,
        # with the page server's loopback address allowed.
        with open(settings, "w") as f:
            f.write("[Config]\nHttpPort=dword:%d\nBindAddress=sz:127.0.0.1\n"
                    "BlockPrivateAddresses=dword:0\nServiceSaveFiles=dword:0\n" % port)
        limits = ["--ulimit", "nofile=4096:4096", "--ulimit", "nproc=4096:4096"]
        ran = podman("run", *RUNTIME, "--detach", "--name", name, *limits, "--network=host",
                     "--read-only", "--tmpfs", "/var/lib/vistrel:U", "--tmpfs",
                     "/run/vistrel:U,mode=0700", "--tmpfs", "/tmp",
                     "-v", settings + ":/etc/vistrel/Vistrel.ini:ro", image, timeout=120)
        if not check(ran.returncode == 0, "podman run: " + ran.stderr):
            return 1
        base_url = "http://127.0.0.1:%d" % port
        healthy = wait_for(lambda: health(base_url) == 200, 90)
        if not check(healthy, "the container never answered /health: "
                     + podman("logs", name).stdout[-3000:]):
            return 1
        pages = PageServer()
        answer = pair.fetch_from(base_url, pages.url(4))
        pair.check_answers("through the container", [answer], [4])
        stopped = podman("stop", "--time", "30", name, timeout=60)
        check(stopped.returncode == 0, "podman stop: " + stopped.stderr)
        status = podman("inspect", "--format", "{{.State.ExitCode}}", name).stdout.strip()
        check(status == "0", "the container ended with %r" % status)
        if pair.failures:
            print(podman("logs", name).stdout[-3000:])
    finally:
        if pages:
            pages.close()
        podman("rm", "--force", name, timeout=60)
        podman("rmi", "--force", image, base, timeout=120)
        shutil.rmtree(tmp, ignore_errors=True)
    if pair.failures:
        return 1
    print("container: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())

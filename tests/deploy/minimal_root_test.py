#!/usr/bin/env python3
"""The Debian package installed in a minimal Debian 12 root, as a container
image or a fresh server gets it: apt-get install --no-install-recommends,
then --version and a --capture of a page served on loopback, run as an
ordinary user with no display.

The root is made with mmdebstrap (variant minbase) from Debian's archive,
which takes minutes; it is kept as a tarball outside the build folder
(/var/cache/vistrel-tests/bookworm-minbase.tar, or in VISTREL_ROOT_CACHE),
so that a new build folder or worktree finds it, and unpacked afresh for
each run: only the machine's first run pays for it. The package's dependencies come from the archive.
Needs root (chroot, mounts); skipped otherwise.

    minimal_root_test.py <source folder> <build folder>
"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from deploy_support import PageServer, md5  # noqa: E402

SKIP = 77
ARCHIVE = ["deb http://deb.debian.org/debian bookworm main",
           "deb http://deb.debian.org/debian-security bookworm-security main"]
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL: " + message, flush=True)
    return condition


def base_root():
    """The minimal root's tarball, made on first use."""
    folder = os.environ.get("VISTREL_ROOT_CACHE", "/var/cache/vistrel-tests")
    tarball = os.path.join(folder, "bookworm-minbase.tar")
    if not os.path.exists(tarball):
        os.makedirs(folder, exist_ok=True)
        partial = tarball + ".partial"
        subprocess.run(["mmdebstrap", "--quiet", "--variant=minbase", "--format=tar",
                        "bookworm", partial] + ARCHIVE, check=True, timeout=1500)
        os.rename(partial, tarball)
    return tarball


def in_root(root, argv, user=None, timeout=600):
    prefix = ["chroot"] + (["--userspec=%s:%s" % (user, user)] if user else []) + [root]
    env = {"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "LANG": "C.UTF-8",
           "DEBIAN_FRONTEND": "noninteractive"}
    if user:
        env.update(HOME="/home/" + user, XDG_RUNTIME_DIR="/home/%s/run" % user)
    return subprocess.run(prefix + ["env", "-i"] + ["%s=%s" % kv for kv in env.items()] + argv,
                          capture_output=True, text=True, timeout=timeout)


def main():
    if os.geteuid() != 0:
        print("skipped: a chroot needs root")
        return SKIP
    if not shutil.which("mmdebstrap"):
        print("skipped: mmdebstrap is not installed (scripts/setup.sh installs it)")
        return SKIP
    source, build = sys.argv[1], sys.argv[2]
    tmp = tempfile.mkdtemp(prefix="vistrel-minimal-root-")
    root = os.path.join(tmp, "root")
    mounts = []
    pages = None
    try:
        made = subprocess.run([os.path.join(source, "scripts/package.sh"), tmp + "/out"],
                              env=dict(os.environ, VISTREL_BUILD_DIR=build),
                              capture_output=True, text=True, timeout=600)
        if not check(made.returncode == 0, "package.sh: " + made.stdout + made.stderr):
            return 1
        package = made.stdout.strip().splitlines()[-1]
        os.makedirs(root)
        subprocess.run(["tar", "-xf", base_root(), "-C", root], check=True, timeout=300)
        shutil.copy(package, os.path.join(root, "tmp/vistrel.deb"))
        shutil.copy("/etc/resolv.conf", os.path.join(root, "etc/resolv.conf"))
        for kind, what, where in (("proc", "proc", "proc"), ("bind", "/dev", "dev"),
                                  ("tmpfs", "tmpfs", "dev/shm")):
            target = os.path.join(root, where)
            argv = ["mount", "--bind", what, target] if kind == "bind" else \
                ["mount", "-t", kind, what, target]
            subprocess.run(argv, check=True)
            mounts.append(target)

        installed = in_root(root, ["sh", "-c", "apt-get update -qq && apt-get install -y -qq "
                                   "--no-install-recommends /tmp/vistrel.deb"])
        if not check(installed.returncode == 0, "installation without recommendations: "
                     + installed.stdout[-3000:] + installed.stderr[-3000:]):
            return 1
        listed = in_root(root, ["dpkg-query", "-W", "-f=${Package}\\n", "xvfb", "vistrel"])
        check(sorted(listed.stdout.split()) == ["vistrel", "xvfb"],
              "xvfb came with the package: " + listed.stdout + listed.stderr)
        check(os.path.isfile(os.path.join(root, "usr/lib/systemd/system/vistrel@.service")),
              "the unit is where systemd looks for it")

        in_root(root, ["useradd", "--create-home", "tester"])
        in_root(root, ["mkdir", "-m", "700", "/home/tester/run"], user="tester")
        version = in_root(root, ["vistrel", "--version"], user="tester", timeout=60)
        check(version.returncode == 0 and version.stdout == "Vistrel 1.0\n",
              "--version: %d %r %r" % (version.returncode, version.stdout, version.stderr))
        # The root shares the test's network: the page server's loopback
        # address is the root's too.
        pages = PageServer()
        urls = [pages.url(2), pages.url(5)]
        capture = in_root(root, ["sh", "-c", "cd /home/tester && exec vistrel --capture " +
                                 " ".join(urls)], user="tester", timeout=240)
        thumbs = ["/home/tester/Pictures/Vistrel/thumbs/%s.jpg" % md5(u) for u in urls]
        check(capture.returncode == 0, "--capture ended with %d: %s"
              % (capture.returncode, capture.stderr))
        check(capture.stdout.splitlines() == thumbs, "--capture printed %r, not %r"
              % (capture.stdout, thumbs))
        for thumb in thumbs:
            path = os.path.join(root, thumb.lstrip("/"))
            check(os.path.isfile(path) and os.path.getsize(path) > 0, "no thumbnail at " + thumb)
    finally:
        if pages:
            pages.close()
        for target in reversed(mounts):
            subprocess.run(["umount", "--lazy", target])
        if all(not os.path.ismount(m) for m in mounts):
            shutil.rmtree(tmp, ignore_errors=True)
    if failures:
        return 1
    print("package in a minimal root: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""deploy/vistrel@.service run by systemd, hardening and all.

This machine's own init is no systemd, so the test boots one: the minimal
Debian 12 root of minimal_root_test.py (made once per machine) gets
systemd and the package, and systemd-nspawn boots it, sharing the test's
network so that the copies reach the test's loopback page server. Two
instances of the unit start at boot:

  - one whose settings the test wrote beforehand, with the private-address
    block lifted: a capture through it shows its page;
  - one that writes its own settings at its first start: they hold what a
    copy on a network needs, and the loopback page is refused (403).

A unit inside the root asks both, then stops them and powers the container
off; the test reads what it wrote. The journal must not show the engine
failing to find a cache folder, the stop must end both with 0, and
systemd-analyze security must rate the unit OK.

Needs root and systemd-nspawn; skipped otherwise.

    unit_under_systemd_test.py <source folder> <build folder>
"""

import io
import os
import shutil
import subprocess
import sys
import tempfile

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import minimal_root_test as minimal  # noqa: E402
from deploy_support import PageServer, free_port  # noqa: E402

SKIP = 77
check = minimal.check

CHECK_UNIT = """[Unit]
After=multi-user.target
[Service]
Type=oneshot
ExecStart=/bin/bash /root/check.sh
[Install]
WantedBy=multi-user.target
"""

# Asks each copy once it listens, then stops them; all into /root/results.
CHECK_SCRIPT = r"""
out=/root/results
ask() {
  for i in $(seq 120); do
    exec 3<>/dev/tcp/127.0.0.1/$1 2>/dev/null && break
    sleep 1
  done
  printf 'GET /?url=%s HTTP/1.0\r\n\r\n' "$2" >&3
  timeout 120 cat <&3 > /root/answer-$1
}
ask PREPARED 'PAGE_PREPARED'
ask OWN 'PAGE_OWN'
systemd-analyze security vistrel@PREPARED.service | tail -1 > /root/security
systemctl stop vistrel@PREPARED.service vistrel@OWN.service
for p in PREPARED OWN; do
  systemctl show -p Result -p ExecMainStatus vistrel@$p.service >> $out
done
journalctl --no-pager -u 'vistrel@*' > /root/journal
systemctl poweroff
"""


def settings_path(root, port):
    return os.path.join(root, "var/lib/private/vistrel/%d/Quentara Ltd./Vistrel.ini" % port)


def main():
    if os.geteuid() != 0:
        print("skipped: booting a container needs root")
        return SKIP
    for tool in ("systemd-nspawn", "mmdebstrap"):
        if not shutil.which(tool):
            print("skipped: %s is not installed (scripts/setup.sh installs it)" % tool)
            return SKIP
    source, build = sys.argv[1], sys.argv[2]
    tmp = tempfile.mkdtemp(prefix="vistrel-unit-")
    root = os.path.join(tmp, "root")
    pages = None
    try:
        made = subprocess.run([os.path.join(source, "scripts/package.sh"), tmp + "/out"],
                              env=dict(os.environ, VISTREL_BUILD_DIR=build),
                              capture_output=True, text=True, timeout=600)
        if not check(made.returncode == 0, "package.sh: " + made.stdout + made.stderr):
            return 1
        os.makedirs(root)
        subprocess.run(["tar", "-xf", minimal.base_root(), "-C", root], check=True,
                       timeout=300)
        shutil.copy(made.stdout.strip().splitlines()[-1], os.path.join(root, "tmp/vistrel.deb"))
        shutil.copy("/etc/resolv.conf", os.path.join(root, "etc/resolv.conf"))
        installed = minimal.in_root(root, ["sh", "-c", "apt-get update -qq && apt-get install "
                                           "-y -qq --no-install-recommends systemd systemd-sysv "
                                           "dbus /tmp/vistrel.deb"])
        if not check(installed.returncode == 0, "installation: " + installed.stderr[-3000:]):
            return 1

        pages = PageServer()
        prepared, own = free_port(), free_port()
        while own == prepared:
            own = free_port()
        ini = settings_path(root, prepared)
        os.makedirs(os.path.dirname(ini))
        os.chmod(os.path.join(root, "var/lib/private"), 0o700)
        with open(ini, "w") as f:
            f.write("[Config]\nHttpPort=dword:%d\nBindAddress=sz:127.0.0.1\n"
                    "BlockPrivateAddresses=dword:0\nServiceSaveFiles=dword:0\n" % prepared)
        script = (CHECK_SCRIPT.replace("PREPARED", str(prepared)).replace("OWN", str(own))
                  .replace("PAGE_%d" % prepared, pages.url(3)).replace("PAGE_%d" % own,
                                                                        pages.url(4)))
        with open(os.path.join(root, "root/check.sh"), "w") as f:
            f.write(script)
        with open(os.path.join(root, "etc/systemd/system/vistrel-check.service"), "w") as f:
            f.write(CHECK_UNIT)
        enabled = minimal.in_root(root, ["systemctl", "enable", "vistrel@%d.service" % prepared,
                                         "vistrel@%d.service" % own, "vistrel-check.service"])
        check(enabled.returncode == 0, "systemctl enable: " + enabled.stderr)

        booted = subprocess.run(["systemd-nspawn", "--quiet", "-D", root, "--boot",
                                 "--register=no", "--keep-unit"], capture_output=True, text=True,
                                timeout=600, stdin=subprocess.DEVNULL)
        check(booted.returncode == 0, "the container did not power off: " + booted.stderr[-2000:])

        def read(name, mode="r"):
            path = os.path.join(root, "root", name)
            return open(path, mode).read() if os.path.exists(path) else ("" if mode == "r"
                                                                          else b"")

        answer = read("answer-%d" % prepared, "rb")
        head, _, body = answer.partition(b"\r\n\r\n")
        check(head.startswith(b"HTTP/1.1 200"), "the prepared copy answered %r" % head[:200])
        try:
            image = Image.open(io.BytesIO(body)).convert("RGB")
            middle = image.getpixel((image.width // 2, image.height // 2))
            check(all(abs(a - b) <= 16 for a, b in zip(middle, PageServer.COLOURS[3])),
                  "the prepared copy's thumbnail shows %r, not page 3" % (middle,))
        except Exception as error:
            check(False, "the prepared copy's answer is no image: %s" % error)
        refused = read("answer-%d" % own, "rb")
        check(refused.startswith(b"HTTP/1.1 403"), "the copy with the unit's own settings "
              "answered %r to a loopback page" % refused[:100])
        own_ini = open(settings_path(root, own)).read() if os.path.exists(
            settings_path(root, own)) else ""
        for line in ("HttpPort=dword:%d" % own, "BindAddress=sz:127.0.0.1",
                     "BlockPrivateAddresses=dword:1", "ServiceViews=dword:2",
                     "ServiceSaveFiles=dword:0"):
            check(line in own_ini, "the unit's settings lack %s: %r" % (line, own_ini))
        results = read("results")
        check(results.count("Result=success") == 2 and results.count("ExecMainStatus=0") == 2,
              "the copies' stop: %r" % results)
        journal = read("journal")
        check("shader cache" not in journal and "Read-only file system" not in journal,
              "the engine found no cache folder: %s" % journal[-2000:])
        security = read("security")
        print("systemd-analyze security: " + security.strip(), flush=True)
        check(" OK " in security, "the unit is rated %r" % security)
        if minimal.failures:
            print(journal[-4000:])
    finally:
        if pages:
            pages.close()
        shutil.rmtree(tmp, ignore_errors=True)
    if minimal.failures:
        return 1
    print("the unit under systemd: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())

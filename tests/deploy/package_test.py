#!/usr/bin/env python3
"""The Debian package, unpacked into a temporary folder and run from there.

scripts/package.sh builds the package with CPack from the build folder; the
test unpacks it with dpkg-deb (no installation, no privileges), checks that
the files lie in their freedesktop places, and runs the unpacked program
without a display: --version, and a --capture of a page served on loopback
into its default save folder beside the executable. It also runs lintian on
the package (every tag it reports must be overridden, each override with the
reason beside it), systemd-analyze verify on the unit as installed, and
checks that the manual page names every option --help shows.

    package_test.py <source folder> <build folder>
"""

import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from deploy_support import PageServer, clean_environment, md5  # noqa: E402

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL: " + message)


def run_lintian(source, package):
    """lintian on the package: no tag left but those the package's override
    file names, and each override there has its reason in a comment above."""
    overrides = os.path.join(source, "data/debian/vistrel.lintian-overrides")
    # A comment gives the reason of the overrides right below it.
    reason = False
    for line in open(overrides).read().splitlines():
        if line.startswith("#"):
            reason = True
        elif not line.strip():
            reason = False
        else:
            check(reason, "lintian override without its reason: " + line)
    # --fail-on none: the test judges the tags itself; overridden ones are
    # not printed.
    found = subprocess.run(["lintian", "--fail-on", "none", "--display-info", package],
                           capture_output=True, text=True, timeout=600)
    check(found.returncode == 0, "lintian did not run: " + found.stderr)
    tags = [line for line in found.stdout.splitlines() if re.match(r"^[EWIXP]: ", line)]
    check(not tags, "lintian reports:\n" + "\n".join(tags))
    unused = [line for line in found.stdout.splitlines() if "unused-override" in line]
    check(not unused, "lintian overrides no longer needed: %s" % unused)


def verify_unit(root):
    """systemd-analyze verify on an instance of the unit, in the unpacked
    root with the program where the unit looks for it."""
    system = os.path.join(root, "usr/lib/systemd/system")
    # The targets and slices the unit is ordered against, as on any system.
    shutil.copytree("/usr/lib/systemd/system", system, symlinks=True, dirs_exist_ok=True,
                    ignore=lambda folder, names: [n for n in names if n.startswith("vistrel")])
    template = os.path.join(system, "vistrel@.service")
    instance = os.path.join(system, "vistrel@8081.service")
    shutil.copy(template, instance)
    os.makedirs(os.path.join(root, "bin"), exist_ok=True)
    # The settings step runs /bin/sh, which the root needs for the check.
    if not os.path.exists(os.path.join(root, "bin/sh")):
        shutil.copy("/bin/sh", os.path.join(root, "bin/sh"))
    verified = subprocess.run(["systemd-analyze", "verify", "--man=no", "--root=" + root,
                               "/usr/lib/systemd/system/vistrel@8081.service"],
                              capture_output=True, text=True, timeout=120)
    check(verified.returncode == 0 and not verified.stdout.strip()
          and not verified.stderr.strip(),
          "systemd-analyze verify: %d %s%s" % (verified.returncode, verified.stdout,
                                                verified.stderr))
    os.remove(instance)


def check_manual(program, env, manual):
    """The manual page names every option that --help shows."""
    shown = subprocess.run([program, "--help"], env=env, capture_output=True, text=True,
                           timeout=30)
    check(shown.returncode == 0, "--help ended with %d" % shown.returncode)
    options = set(re.findall(r"(?<![\w-])(--?[a-z][a-z-]*)", shown.stdout))
    check(len(options) >= 4, "--help shows too few options: %r" % shown.stdout)
    page = gzip.open(manual, "rt").read()
    # In roff a hyphen of an option is written "\-".
    named = set(re.findall(r"(?<![\w-])(--?[a-z][a-z-]*)", page.replace("\\-", "-")))
    check(options <= named, "the manual page lacks %s" % sorted(options - named))
    for section in ("SYNOPSIS", "OPTIONS", "SETTINGS FILE", "ENDPOINTS", "EXIT STATUS"):
        check(re.search(r"^\.SH \"?%s\"?$" % section, page, re.M), "the manual page has no "
              + section)
    rendered = subprocess.run(["man", "--warnings", "-l", "-E", "UTF-8", manual],
                              env=dict(env, MANWIDTH="80"), capture_output=True, text=True,
                              timeout=60)
    check(rendered.returncode == 0 and not rendered.stderr.strip(),
          "man warns: " + rendered.stderr)


def main():
    source, build = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory(prefix="vistrel-package-") as tmp:
        made = subprocess.run([os.path.join(source, "scripts/package.sh"), tmp + "/out"],
                              env=dict(os.environ, VISTREL_BUILD_DIR=build),
                              capture_output=True, text=True, timeout=600)
        if made.returncode != 0:
            print(made.stdout + made.stderr)
            return 1
        package = made.stdout.strip().splitlines()[-1]
        print("package: " + os.path.basename(package))
        fields = subprocess.run(["dpkg-deb", "--field", package, "Package", "Version", "Depends"],
                                capture_output=True, text=True, check=True).stdout
        check("Package: vistrel" in fields, "package name: " + fields)
        check("libwebkit2gtk-4.1-0" in fields, "the browser engine is a dependency: " + fields)
        # Without recommendations (as in a container image) a service must
        # still find its screen.
        depends = [d.strip().split()[0] for line in fields.splitlines()
                   if line.startswith("Depends:") for d in line[8:].split(",")]
        check("xvfb" in depends, "xvfb is a dependency: " + fields)
        run_lintian(source, package)

        root = os.path.join(tmp, "root")
        subprocess.run(["dpkg-deb", "-x", package, root], check=True)
        usr = os.path.join(root, "usr")
        for path in ["bin/vistrel", "share/vistrel/vistrel.ENU",
                     "lib/vistrel/web-extensions/libvistrel-page-guard.so",
                     "share/applications/com.quentara.vistrel.desktop",
                     "share/icons/hicolor/scalable/apps/com.quentara.vistrel.svg",
                     "lib/systemd/system/vistrel@.service",
                     "share/man/man1/vistrel.1.gz",
                     "share/doc/vistrel/copyright", "share/doc/vistrel/changelog.gz",
                     "share/doc/vistrel/examples/nginx.conf",
                     "share/doc/vistrel/examples/haproxy.cfg"]:
            check(os.path.isfile(os.path.join(usr, path)), "missing in the package: usr/" + path)
        desktop = os.path.join(usr, "share/applications/com.quentara.vistrel.desktop")
        valid = subprocess.run(["desktop-file-validate", desktop], capture_output=True, text=True)
        check(valid.returncode == 0, "desktop file: " + valid.stdout + valid.stderr)

        verify_unit(root)

        program = os.path.join(usr, "bin/vistrel")
        env = clean_environment(XDG_CONFIG_HOME=os.path.join(tmp, "config"),
                                XDG_RUNTIME_DIR=os.path.join(tmp, "run"))
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
        version = subprocess.run([program, "--version"], env=env, capture_output=True,
                                 text=True, timeout=30)
        check(version.returncode == 0 and version.stdout == "Vistrel 1.0\n",
              "--version: %d %r %r" % (version.returncode, version.stdout, version.stderr))
        check_manual(program, env, os.path.join(usr, "share/man/man1/vistrel.1.gz"))

        pages = PageServer()
        try:
            url = pages.url(3)
            capture = subprocess.run([program, "--capture", url], env=env, capture_output=True,
                                     text=True, timeout=120)
        finally:
            pages.close()
        # Unpacked into a folder it may write, the program saves beside itself.
        thumb = os.path.join(usr, "bin/thumbs", md5(url) + ".jpg")
        check(capture.returncode == 0,
              "--capture ended with %d: %s" % (capture.returncode, capture.stderr))
        check(capture.stdout == thumb + "\n", "--capture printed %r, not %r"
              % (capture.stdout, thumb))
        check(os.path.isfile(thumb) and os.path.getsize(thumb) > 0, "no thumbnail at " + thumb)
    if failures:
        return 1
    print("package: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())

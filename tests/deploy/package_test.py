#!/usr/bin/env python3
"""The Debian package, unpacked into a temporary folder and run from there.

scripts/package.sh builds the package with CPack from the build folder; the
test unpacks it with dpkg-deb (no installation, no privileges), checks that
the files lie in their freedesktop places, and runs the unpacked program
without a display: --version, and a --capture of a page served on loopback
into its default save folder beside the executable.

    package_test.py <source folder> <build folder>
"""

import os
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

        root = os.path.join(tmp, "root")
        subprocess.run(["dpkg-deb", "-x", package, root], check=True)
        usr = os.path.join(root, "usr")
        for path in ["bin/vistrel", "share/vistrel/vistrel.ENU",
                     "lib/vistrel/web-extensions/libvistrel-page-guard.so",
                     "share/applications/com.quentara.vistrel.desktop",
                     "share/icons/hicolor/scalable/apps/com.quentara.vistrel.svg",
                     "share/doc/vistrel/examples/vistrel@.service",
                     "share/doc/vistrel/examples/nginx.conf"]:
            check(os.path.isfile(os.path.join(usr, path)), "missing in the package: usr/" + path)
        desktop = os.path.join(usr, "share/applications/com.quentara.vistrel.desktop")
        valid = subprocess.run(["desktop-file-validate", desktop], capture_output=True, text=True)
        check(valid.returncode == 0, "desktop file: " + valid.stdout + valid.stderr)

        program = os.path.join(usr, "bin/vistrel")
        env = clean_environment(XDG_CONFIG_HOME=os.path.join(tmp, "config"),
                                XDG_RUNTIME_DIR=os.path.join(tmp, "run"))
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
        version = subprocess.run([program, "--version"], env=env, capture_output=True,
                                 text=True, timeout=30)
        check(version.returncode == 0 and version.stdout == "Vistrel 1.0\n",
              "--version: %d %r %r" % (version.returncode, version.stdout, version.stderr))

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

#!/usr/bin/env python3
"""Runs scripts/check-layers.py on small trees built for each case."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.normpath(os.path.join(HERE, "..", "..", "scripts", "check-layers.py"))

# Bottom to top, written out here again so that a change to the script's order
# shows up as a failure.
LAYERS = ["base", "image", "settings", "intake", "server", "browser", "snapshot", "app"]

# A tree without violations; each case adds files to it or replaces some.
CLEAN = {
    "src/base/Log.h": "#pragma once\n#include <string>\n",
    "src/base/Log.cpp": '#include "base/Log.h"\n',
    "src/image/Bitmap.h": '#pragma once\n#include "base/Log.h"\n',
    "src/image/Bitmap.cpp": '#include "image/Bitmap.h"\n#include <vector>\n',
    "src/settings/Settings.h": '#pragma once\n#include "image/Bitmap.h"\n',
    "src/app/Program.h": '#pragma once\n#include "settings/Settings.h"\n#include <gtkmm/window.h>\n',
    "src/main.cpp": '#include "app/Program.h"\n#include "base/Log.h"\n',
    "tests/image/BitmapTest.cpp": (
        '#include "image/Bitmap.h"\n#include "base/Log.h"\n#include "support/MainLoop.h"\n'
        '#include "FakeHost.h"\n#include <gtest/gtest.h>\n'),
    "tests/image/FakeHost.h": '#pragma once\n#include "image/Bitmap.h"\n',
    "tests/support/MainLoop.h": '#pragma once\n#include "app/Program.h"\n',
    "src/image/CMakeLists.txt": (
        "add_library(vistrel_image STATIC Bitmap.cpp)\n"
        "target_link_libraries(vistrel_image PUBLIC vistrel_base PkgConfig::GLIB)\n"),
    "src/browser/CMakeLists.txt": (
        "target_link_libraries(vistrel_browser_core PUBLIC vistrel_image)\n"
        "target_link_libraries(vistrel_browser\n"
        "  PUBLIC vistrel_browser_core vistrel_settings\n"
        "  PRIVATE PkgConfig::WEBKIT)\n"),
}


def write_tree(root, files):
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


class LayerCheckTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="layers-")
        self.addCleanup(shutil.rmtree, self.root)

    def run_check(self, files, *, script=SCRIPT, args=None):
        """Writes CLEAN plus files into a fresh tree and runs the check on it."""
        root = tempfile.mkdtemp(dir=self.root)
        write_tree(root, {**CLEAN, **files})
        argv = [sys.executable, script] + ([root] if args is None else args)
        done = subprocess.run(argv, capture_output=True, text=True, timeout=120)
        return done.returncode, done.stdout.splitlines(), done.stderr

    def assert_violations(self, files, expected):
        rc, lines, err = self.run_check(files)
        if expected:
            self.assertEqual(rc, 1, err)
            self.assertEqual(sorted(lines), sorted(expected))
        else:
            self.assertEqual(rc, 0, "\n".join(lines) + err)
            self.assertEqual(len(lines), 1, lines)
            self.assertRegex(lines[0], r"^layers: \d+ files checked, no upward includes, no include circles$")

    def test_clean_tree_passes_and_counts_its_files(self):
        rc, lines, err = self.run_check({})
        self.assertEqual(rc, 0, err)
        self.assertEqual(lines, [f"layers: {len(CLEAN)} files checked, no upward includes, no include circles"])

    def test_each_layer_may_include_itself_and_below_only(self):
        # One file per layer including every layer at or below it, and one
        # including each layer above it, one per line, in src and in tests.
        files, expected = {}, []
        for i, layer in enumerate(LAYERS):
            for top, suffix in (("src", ""), ("tests", "Test")):
                down = "".join(f'#include "{lower}/X.h"\n' for lower in LAYERS[:i + 1])
                files[f"{top}/{layer}/Down{suffix}.cpp"] = down
                up_file = f"{top}/{layer}/Up{suffix}.cpp"
                up = ["// upward, one a line"]
                for upper in LAYERS[i + 1:]:
                    up.append(f'#include "{upper}/X.h"')
                    expected.append(f"{up_file}:{len(up)}: {layer} includes {upper}/X.h "
                                    f"({upper} is above {layer})")
                files[up_file] = "\n".join(up) + "\n"
        self.assert_violations(files, expected)

    def test_include_forms_and_comments(self):
        up = "settings/Settings.h"
        # Text of src/image/Bitmap.cpp, then (line, written path) of each
        # include the check must report.
        cases = [
            ("same layer and below", '#include "image/Bitmap.h"\n#include "base/Log.h"\n', []),
            ("plain", f'#include "{up}"\n', [(1, up)]),
            ("spaces after hash", f'#  include "{up}"\n', [(1, up)]),
            ("indented, tab", f'  #\tinclude "{up}"\n', [(1, up)]),
            ("later line", f'#include <vector>\n\n#include "{up}"\n', [(3, up)]),
            ("angle brackets, project header", f"#include <{up}>\n", [(1, up)]),
            ("angle brackets, system header", "#include <gtkmm/window.h>\n", []),
            ("relative path", '#include "../settings/Settings.h"\n',
             [(1, "../settings/Settings.h")]),
            ("line comment", f'// #include "{up}"\n', []),
            ("line comment carried on", f'// old: \\\n#include "{up}"\n', []),
            ("block comment", f'/* #include "{up}" */\n', []),
            ("block comment over lines", f'/*\n#include "{up}"\n*/\n', []),
            ("after a closed block comment", f'/* note */ #include "{up}"\n', [(1, up)]),
            ("after a block comment over lines", f'/*\n#include "{up}"\n*/\n#include "{up}"\n',
             [(4, up)]),
            ("comment opener in a string", f'const char* s = "/*";\n#include "{up}"\n',
             [(2, up)]),
            ("quote in a character literal", f"char q = '\"';\n#include \"{up}\"\n", [(2, up)]),
            ("digit separators before a block comment",
             f"int n = 1'000 + '\"';  /*\n#include \"{up}\"\n*/\n#include \"{up}\"\n",
             [(4, up)]),
            ("comment opener in a raw string", f'auto s = R"x(/* )" )x";\n#include "{up}"\n',
             [(2, up)]),
            ("include inside a raw string", f'auto s = R"(\n#include "{up}"\n)";\n', []),
        ]
        for name, text, reported in cases:
            with self.subTest(name):
                self.assert_violations(
                    {"src/image/Bitmap.cpp": text},
                    [f"src/image/Bitmap.cpp:{line}: image includes {path} "
                     f"(settings is above image)" for line, path in reported])

    def test_tests_may_include_support_and_local_headers(self):
        cases = [
            ("tests of a layer above", {"tests/settings/T.cpp": '#include "image/Bitmap.h"\n'}, []),
            ("tests of a layer below",
             {"tests/image/T.cpp": '#include "FakeHost.h"\n#include "settings/Settings.h"\n'},
             ["tests/image/T.cpp:2: image includes settings/Settings.h "
              "(settings is above image)"]),
            ("fixture includes the top layer",
             {"tests/support/Loop.h": '#include "app/Program.h"\n#include "base/Log.h"\n'}, []),
            ("fixture from the lowest layer",
             {"tests/base/T.cpp": '#include "support/MainLoop.h"\n#include "base/Log.h"\n'}, []),
            ("fixture next to a leftover src/support",
             {"src/support/Old.h": "", "tests/image/T.cpp": '#include "support/MainLoop.h"\n'},
             ["src/support/Old.h: support is not a layer"]),
            ("test runner in tests/", {"tests/ui_main.cpp": '#include "app/Program.h"\n'}, []),
        ]
        for name, files, expected in cases:
            with self.subTest(name):
                self.assert_violations(files, expected)

    def test_every_src_folder_is_a_layer(self):
        cases = [
            ("unknown folder", {"src/image/Bitmap.cpp": '#include "util/Strings.h"\n'},
             ["src/image/Bitmap.cpp:1: image includes util/Strings.h (util is not a layer)"]),
            ("fixture folder from src",
             {"src/image/Bitmap.cpp": '#include "image/Bitmap.h"\n#include "support/MainLoop.h"\n'},
             ["src/image/Bitmap.cpp:2: image includes support/MainLoop.h "
              "(support is not a layer)"]),
            ("fixture folder from src/main.cpp",
             {"src/main.cpp": '#include "support/MainLoop.h"\n'},
             ["src/main.cpp:1: app includes support/MainLoop.h (support is not a layer)"]),
            ("file in an unknown folder", {"src/util/Strings.cpp": '#include "base/Log.h"\n'},
             ["src/util/Strings.cpp: util is not a layer"]),
            ("tests including an unknown src folder",
             {"src/util/Strings.h": "", "tests/image/T.cpp": '#include "util/Strings.h"\n'},
             ["src/util/Strings.h: util is not a layer",
              "tests/image/T.cpp:1: image includes util/Strings.h (util is not a layer)"]),
        ]
        for name, files, expected in cases:
            with self.subTest(name):
                self.assert_violations(files, expected)

    def test_library_links(self):
        cases = [
            ("lower layer", "settings", "target_link_libraries(vistrel_settings PUBLIC vistrel_image)",
             []),
            ("higher layer", "settings", "target_link_libraries(vistrel_settings PUBLIC vistrel_app)",
             ["vistrel_settings links vistrel_app (app is above settings)"]),
            ("own core", "browser",
             "target_link_libraries(vistrel_browser PUBLIC vistrel_browser_core)", []),
            ("core links the full library", "browser",
             "target_link_libraries(vistrel_browser_core PUBLIC vistrel_browser)",
             ["vistrel_browser_core links vistrel_browser (same layer)"]),
            ("higher core", "server",
             "target_link_libraries(vistrel_server_core PRIVATE vistrel_browser_core)",
             ["vistrel_server_core links vistrel_browser_core (browser is above server)"]),
            ("over lines with keywords and packages", "image",
             "target_link_libraries(vistrel_image\n  PUBLIC vistrel_base\n  PRIVATE\n"
             "    PkgConfig::GLIB\n    vistrel_snapshot\n  INTERFACE m)",
             ["vistrel_image links vistrel_snapshot (snapshot is above image)"]),
            ("second call of two", "image",
             "target_link_libraries(vistrel_image PUBLIC vistrel_base)\n"
             "target_link_libraries(vistrel_image PRIVATE vistrel_intake)",
             ["vistrel_image links vistrel_intake (intake is above image)"]),
            ("generator expression", "base",
             "target_link_libraries(vistrel_base PRIVATE $<BUILD_INTERFACE:vistrel_app>)",
             ["vistrel_base links vistrel_app (app is above base)"]),
            ("library that is not a layer's", "base",
             "target_link_libraries(vistrel_base PUBLIC vistrel_core)",
             ["vistrel_base links vistrel_core (core is not a layer)"]),
            ("command in capitals", "base", "TARGET_LINK_LIBRARIES(vistrel_base vistrel_image)",
             ["vistrel_base links vistrel_image (image is above base)"]),
            ("commented out", "base",
             "# target_link_libraries(vistrel_base PUBLIC vistrel_app)\n"
             "#[[\ntarget_link_libraries(vistrel_base PUBLIC vistrel_app)\n]]", []),
            ("program target is not a layer", "app",
             "target_link_libraries(vistrel PRIVATE vistrel_app vistrel_base)", []),
        ]
        for name, folder, text, expected in cases:
            with self.subTest(name):
                rel = f"src/{folder}/CMakeLists.txt"
                self.assert_violations({rel: text + "\n"}, [f"{rel}: {e}" for e in expected])

    def test_units_of_one_folder_must_not_include_each_other_around_a_circle(self):
        cases = [
            ("two units, each .cpp the other's .h",
             {"src/app/A.h": "", "src/app/A.cpp": '#include "app/A.h"\n#include "app/B.h"\n',
              "src/app/B.h": "", "src/app/B.cpp": '#include "app/B.h"\n#include "app/A.h"\n'},
             ["src/app: include circle A (A.cpp:2) -> B (B.cpp:2) -> A"]),
            # No file reaches itself; the units do, since .h and .cpp are one.
            ("a header and the other unit's source",
             {"src/app/A.h": '#include "app/B.h"\n', "src/app/B.h": "",
              "src/app/B.cpp": '#include <string>\n#include "app/A.h"\n'},
             ["src/app: include circle A (A.h:1) -> B (B.cpp:2) -> A"]),
            ("through three units, the shortest way named",
             {"src/image/A.h": '#include "image/B.h"\n', "src/image/B.h": "",
              "src/image/B.cpp": '#include "image/C.h"\n',
              "src/image/C.h": '#include "image/A.h"\n#include "image/B.h"\n'},
             ["src/image: include circle A (A.h:1) -> B (B.cpp:1) -> C (C.h:1) -> A"]),
            ("local and relative includes of a test folder",
             {"tests/image/Fake.h": '#include "Helper.h"\n', "tests/image/Helper.h": "",
              "tests/image/Helper.cpp": '#include "./Fake.h"\n'},
             ["tests/image: include circle Fake (Fake.h:1) -> Helper (Helper.cpp:1) -> Fake"]),
            ("two circles of one folder",
             {"src/app/A.h": '#include "app/B.h"\n', "src/app/B.h": '#include "app/A.h"\n',
              "src/app/C.h": '#include "app/D.h"\n', "src/app/D.h": "",
              "src/app/D.cpp": '#include "app/C.h"\n'},
             ["src/app: include circle A (A.h:1) -> B (B.h:1) -> A",
              "src/app: include circle C (C.h:1) -> D (D.cpp:1) -> C"]),
            ("a commented include closes no circle",
             {"src/app/A.h": '#include "app/B.h"\n', "src/app/B.h": "",
              "src/app/B.cpp": '// #include "app/A.h"\n'}, []),
            ("an include of a file that is not there",
             {"src/app/A.h": '#include "app/B.h"\n', "src/app/B.cpp": '#include "app/A.h"\n'},
             []),
            # The same name in another folder is another unit: tests/app/A
            # including app/A.h reaches src/app, not itself.
            ("a test of the same name",
             {"src/app/A.h": "", "tests/app/A.h": '#include "app/A.h"\n',
              "tests/app/A.cpp": '#include "A.h"\n'}, []),
            ("a chain with a way back below its start",
             {"src/app/A.h": '#include "app/B.h"\n', "src/app/B.h": '#include "app/C.h"\n',
              "src/app/C.h": "", "src/app/C.cpp": '#include "app/C.h"\n#include "app/B.h"\n'},
             ["src/app: include circle B (B.h:1) -> C (C.cpp:2) -> B"]),
        ]
        for name, files, expected in cases:
            with self.subTest(name):
                self.assert_violations(files, expected)
        # A chain that never comes back is no circle.
        self.assert_violations(
            {"src/app/A.h": '#include "app/B.h"\n', "src/app/B.h": '#include "app/C.h"\n',
             "src/app/C.h": "", "src/app/C.cpp": '#include "app/C.h"\n'}, [])

    def test_root_defaults_to_the_folder_above_the_script(self):
        copy = os.path.join(self.root, "scripts", "check-layers.py")
        os.makedirs(os.path.dirname(copy))
        shutil.copy(SCRIPT, copy)
        write_tree(self.root, {**CLEAN, "src/base/Log.cpp": '#include "image/Bitmap.h"\n'})
        done = subprocess.run([sys.executable, copy], capture_output=True, text=True,
                              timeout=120, cwd=HERE)
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertEqual(done.stdout.splitlines(),
                         ["src/base/Log.cpp:1: base includes image/Bitmap.h (image is above base)"])

    def test_root_without_src_fails(self):
        rc = subprocess.run([sys.executable, SCRIPT, self.root], capture_output=True,
                            timeout=120).returncode
        self.assertNotIn(rc, (0, 1))


if __name__ == "__main__":
    unittest.main(verbosity=2)

#!/usr/bin/env python3
"""Fails when a file or library depends on a layer above its own, or when the
files of one folder include each other around a circle.

Usage: scripts/check-layers.py [ROOT]   (ROOT defaults to the repository root)

Each folder under src/ is a layer; a file may include headers of its own layer
and the layers below it, and tests/<layer>/ follows the same rule as
src/<layer>/. Layer libraries in src/*/CMakeLists.txt may link only libraries
of lower layers (and vistrel_<layer> its own vistrel_<layer>_core). Within a
folder, X.h and X.cpp are one unit; no unit may reach itself through the
includes of the folder's units, directly or through several of them.
"""

import collections
import os
import re
import sys

# Bottom to top; the only place the order is written down.
LAYERS = ["base", "image", "settings", "intake", "server", "browser", "snapshot", "app"]
RANK = {name: i for i, name in enumerate(LAYERS)}
TOP = len(LAYERS) - 1

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")
# Shared test fixtures; they sit above every layer.
SUPPORT = "support"

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*([<"])([^">\n]+)[">]', re.M)
IDENT_CHAR = re.compile(r"[A-Za-z0-9_]")
RAW_PREFIX = re.compile(r"(?:u8|[uUL])?R$")


def blank_comments(text):
    """Returns text with comments (and raw string bodies) turned into spaces.

    Newlines stay where they are, so line numbers still match the file. String
    and character literals are walked over so that "/*" or "//" inside one does
    not hide the includes after it.
    """
    out = []
    i, n = 0, len(text)

    def blank(chunk):
        out.append(re.sub(r"[^\n]", " ", chunk))

    while i < n:
        c = text[i]
        if c == "/" and text.startswith("//", i):
            j = i
            while j < n and text[j] != "\n":
                # A backslash at the end of the line carries the comment on.
                if text[j] == "\\" and text.startswith("\n", j + 1):
                    j += 2
                    continue
                if text[j] == "\\" and text.startswith("\r\n", j + 1):
                    j += 3
                    continue
                j += 1
            blank(text[i:j])
            i = j
        elif c == "/" and text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            blank(text[i:j])
            i = j
        elif c.isdigit():
            # A number, with its digit separators (1'000) so they do not open a
            # character literal.
            j = i + 1
            while j < n:
                if text[j] in "+-" and text[j - 1] in "eEpP":
                    j += 1
                elif IDENT_CHAR.match(text[j]) or text[j] in ".'":
                    j += 1
                else:
                    break
            out.append(text[i:j])
            i = j
        elif IDENT_CHAR.match(c):
            j = i + 1
            while j < n and IDENT_CHAR.match(text[j]):
                j += 1
            word = text[i:j]
            out.append(word)
            i = j
            if i < n and text[i] == '"' and RAW_PREFIX.search(word):
                open_paren = text.find("(", i)
                if open_paren < 0:
                    continue
                closing = ")" + text[i + 1:open_paren] + '"'
                end = text.find(closing, open_paren)
                end = n if end < 0 else end + len(closing)
                out.append(text[i:open_paren + 1])
                blank(text[open_paren + 1:end])
                i = end
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(text[i:j])
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def strip_cmake_comments(text):
    """Returns CMake text without its # and #[[ ]] comments."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c == '"':
            j = i + 1
            while j < n and text[j] != '"':
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        elif c == "#":
            bracket = re.match(r"#\[(=*)\[", text[i:])
            if bracket:
                end = text.find("]" + bracket.group(1) + "]", i)
                end = n if end < 0 else end + len(bracket.group(1)) + 2
            else:
                end = text.find("\n", i)
                end = n if end < 0 else end
            out.append("\n" * text.count("\n", i, end))
            i = end
        else:
            out.append(c)
            i += 1
    return "".join(out)


def library_layer(name):
    """Returns (layer, is_core) for vistrel_<layer>[_core], else None."""
    rest = name[len("vistrel_"):]
    if rest in RANK:
        return rest, False
    if rest.endswith("_core") and rest[:-len("_core")] in RANK:
        return rest[:-len("_core")], True
    return None


def check_cmake(root, rel, problems):
    with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
        text = strip_cmake_comments(f.read())
    for call in re.finditer(r"\btarget_link_libraries\s*\(([^)]*)\)", text, re.I):
        args = [a.strip('"') for a in call.group(1).split()]
        if not args or not args[0].startswith("vistrel_"):
            continue
        owner = library_layer(args[0])
        if owner is None:
            continue
        layer, is_core = owner
        for arg in args[1:]:
            # Also finds names inside generator expressions.
            for linked in re.findall(r"\bvistrel_[A-Za-z0-9_]+", arg):
                target = library_layer(linked)
                if target is None:
                    name = linked[len("vistrel_"):]
                    why = f"{name} is not a layer"
                elif RANK[target[0]] > RANK[layer]:
                    why = f"{target[0]} is above {layer}"
                elif target[0] == layer:
                    if not is_core and target[1]:
                        continue
                    why = "same layer"
                else:
                    continue
                problems.append(f"{rel}: {args[0]} links {linked} ({why})")


def file_level(parts):
    """Returns (label, rank, in_tests) for a path split into folders, or a
    string naming the unknown layer it sits in."""
    top, rest = parts[0], parts[1:]
    if len(rest) == 1:
        # Directly in src/ or tests/: the program itself, or a test runner.
        return ("app" if top == "src" else "tests"), TOP, top == "tests"
    folder = rest[0]
    if folder in RANK:
        return folder, RANK[folder], top == "tests"
    if top == "src":
        return folder
    # Fixtures and whole-program tests stand above every layer.
    return folder, TOP, True


def included_folder(root, rel, kind, path):
    """Returns the src folder an include names, SUPPORT, or None for a header
    that is not a layer's (system headers, headers next to the file)."""
    if path.startswith("./") or path.startswith("../"):
        target = os.path.normpath(os.path.join(os.path.dirname(rel), path)).split(os.sep)
        if len(target) > 2 and target[0] == "src":
            return target[1]
        if len(target) > 2 and target[:2] == ["tests", SUPPORT]:
            return SUPPORT
        return None
    parts = path.split("/")
    if len(parts) < 2:
        return None
    if kind == "<" and not os.path.isfile(os.path.join(root, "src", path)):
        return None
    return parts[0]


def includes_of(root, rel):
    """Returns (line, kind, path) of each include of a file, comments left out."""
    with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
        text = blank_comments(f.read())
    return [(text.count("\n", 0, m.start()) + 1, m.group(1), m.group(2).strip())
            for m in INCLUDE.finditer(text)]


def check_source(root, rel, includes, problems):
    parts = rel.split("/")
    level = file_level(parts)
    if isinstance(level, str):
        problems.append(f"{rel}: {level} is not a layer")
        return
    label, rank, in_tests = level
    for line, kind, path in includes:
        folder = included_folder(root, rel, kind, path)
        if folder is None:
            continue
        if folder in RANK:
            if RANK[folder] <= rank:
                continue
            why = f"{folder} is above {label}"
        elif folder == SUPPORT and in_tests:
            continue
        elif in_tests and not os.path.isdir(os.path.join(root, "src", folder)):
            # A folder of the tests' own, not one of src.
            continue
        else:
            why = f"{folder} is not a layer"
        problems.append(f"{rel}:{line}: {label} includes {path} ({why})")


def unit_of(rel):
    """A file's unit: its path without the extension, so X.h and X.cpp are one."""
    return os.path.splitext(rel)[0]


def included_file(rel, path, known):
    """Returns the scanned file an include names, or None (system headers)."""
    folder = os.path.dirname(rel)
    for candidate in (os.path.join(folder, path), os.path.join("src", path),
                      os.path.join("tests", path)):
        candidate = os.path.normpath(candidate).replace(os.sep, "/")
        if candidate in known:
            return candidate
    return None


def strongly_connected(nodes, edges):
    """Returns the strongly connected sets of the graph (Tarjan), each sorted."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for target in sorted(edges[node]):
            if target not in index:
                visit(target)
                low[node] = min(low[node], low[target])
            elif target in on_stack:
                low[node] = min(low[node], index[target])
        if low[node] == index[node]:
            group = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.append(member)
                if member == node:
                    break
            found.append(sorted(group))

    for node in sorted(nodes):
        if node not in index:
            visit(node)
    return found


def check_circles(includes, problems):
    """Reports each set of units of one folder that include each other around a
    circle: the shortest circle through its first unit and, for each step, the
    first line that takes it."""
    known = set(includes)
    edges = {}
    where = {}
    for rel in sorted(includes):
        source = unit_of(rel)
        edges.setdefault(source, set())
        for line, _, path in includes[rel]:
            target_file = included_file(rel, path, known)
            if target_file is None or os.path.dirname(target_file) != os.path.dirname(rel):
                continue
            target = unit_of(target_file)
            if target == source:
                continue
            edges[source].add(target)
            where.setdefault((source, target), f"{os.path.basename(rel)}:{line}")
    for group in strongly_connected(edges, edges):
        if len(group) < 2:
            continue
        start = group[0]
        path = shortest_circle(start, edges, set(group))
        steps = " -> ".join(f"{os.path.basename(u)} ({where[(u, v)]})"
                            for u, v in zip(path, path[1:] + [start]))
        problems.append(f"{os.path.dirname(start)}: include circle {steps} -> "
                        f"{os.path.basename(start)}")


def shortest_circle(start, edges, members):
    """Returns the units of the shortest way from start back to it, start first."""
    previous = {start: None}
    queue = collections.deque([start])
    while queue:
        node = queue.popleft()
        for target in sorted(edges[node] & members):
            if target == start:
                path = [node]
                while previous[path[-1]] is not None:
                    path.append(previous[path[-1]])
                return path[::-1]
            if target not in previous:
                previous[target] = node
                queue.append(target)
    raise AssertionError(f"{start} is in a circle without a way back")


def source_files(root, top):
    found = []
    for folder, dirs, files in os.walk(os.path.join(root, top)):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                found.append(os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/"))
    return found


def main(argv):
    if len(argv) > 2:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    root = argv[1] if len(argv) == 2 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    if not os.path.isdir(os.path.join(root, "src")):
        # An empty scan would pass; a wrong root must not.
        print(f"layers: no src/ folder in {root}", file=sys.stderr)
        return 2

    problems = []
    sources = source_files(root, "src") + source_files(root, "tests")
    includes = {rel: includes_of(root, rel) for rel in sources}
    for rel in sources:
        check_source(root, rel, includes[rel], problems)
    check_circles(includes, problems)
    cmake_files = sorted(
        f"src/{d}/CMakeLists.txt"
        for d in os.listdir(os.path.join(root, "src"))
        if os.path.isfile(os.path.join(root, "src", d, "CMakeLists.txt")))
    for rel in cmake_files:
        check_cmake(root, rel, problems)

    checked = len(sources) + len(cmake_files)
    for problem in problems:
        print(problem)
    if problems:
        print(f"layers: {len(problems)} violations in {checked} files", file=sys.stderr)
        return 1
    print(f"layers: {checked} files checked, no upward includes, no include circles")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

#!/usr/bin/python3
"""Checks that every source includes only headers of targets it links.

    check_layers.py SOURCE_DIR

Reads the project's CMakeLists.txt files: the libraries (add_library), the
executables (add_executable, quorvane_add_test) with their sources, and the
targets each one links (target_link_libraries, LIBRARIES). A header belongs to
the library that builds the .cpp of the same name beside it; a header without
one belongs to the first library its folder's CMakeLists.txt defines. Then
every #include "..." of every source (and of the headers a library owns) must
name a header of the same target or of a target it links, directly or through
the targets those link. Headers that no library owns (test helpers) are not
checked. The folders must form layers too: no folder includes, directly or
through others, a header of a folder that includes one of its own.

And the folders keep the declared order of LAYERS, bottom to top: every file
(tests and headers included, any #include form) may include, and every target
may link, only what lies in its own folder or in a layer below; two folders of
one layer stay apart. Prints each breach and exits 1 when there is one.
"""

import os
import re
import sys

# Bottom to top. A folder not named here, or below one that is, belongs to the
# closest named folder above it (platform/accpac/screens to the stand-in).
LAYERS = [
    ("platform adapters", ["platform"]),
    ("the ERP system's stand-in", ["platform/accpac"]),
    ("spine", ["spine"]),
    ("settings", ["settings"]),
    ("domain and services", ["security", "diagnostics", "print", "windows", "updates"]),
    ("export", ["export"]),
    ("history", ["history"]),
    ("front-end services", ["logviewer", "report"]),
    ("the window", ["app"]),
    ("programs", ["tools", "fuzz"]),
]
ANY_INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]', re.M)

CALL = re.compile(r"\b(add_library|add_executable|quorvane_add_test|target_link_libraries)"
                  r"\s*\(([^)]*)\)", re.S)
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
KEYWORDS = {"STATIC", "SHARED", "INTERFACE", "OBJECT", "PUBLIC", "PRIVATE", "GLOBAL",
            "IMPORTED", "ALIAS", "XVFB", "NAME", "SOURCES", "LIBRARIES", "WIN32"}


def words(text):
    text = re.sub(r"#[^\n]*", "", text)
    return text.split()


def read_targets(root):
    sources, links, first_library = {}, {}, {}
    folder_of_target.clear()
    for folder, _, files in os.walk(root):
        if "CMakeLists.txt" not in files or "/build" in folder or "/." in folder:
            continue
        with open(os.path.join(folder, "CMakeLists.txt")) as cmake:
            text = cmake.read()

        def path_of(word):
            word = word.replace("${PROJECT_SOURCE_DIR}", root)
            word = word.replace("${CMAKE_CURRENT_SOURCE_DIR}", folder)
            return os.path.normpath(os.path.join(folder, word))

        for kind, body in CALL.findall(text):
            items = words(body)
            if not items:
                continue
            if kind == "quorvane_add_test":
                name, section = None, None
                for item in items:
                    if item in ("NAME", "SOURCES", "LIBRARIES", "XVFB"):
                        section = item
                    elif section == "NAME":
                        name = item
                        folder_of_target.setdefault(name, folder)
                        sources.setdefault(name, [])
                        links.setdefault(name, set())
                    elif section == "SOURCES" and name:
                        sources[name].append(path_of(item))
                    elif section == "LIBRARIES" and name:
                        links[name].add(item)
                continue
            name, rest = items[0], [i for i in items[1:] if i not in KEYWORDS]
            if kind == "target_link_libraries":
                links.setdefault(name, set()).update(rest)
                continue
            files_ = [path_of(i) for i in rest if i.endswith((".cpp", ".h"))]
            folder_of_target.setdefault(name, folder)
            sources.setdefault(name, []).extend(files_)
            links.setdefault(name, set())
            if kind == "add_library" and files_:
                first_library.setdefault(folder, name)
    return sources, links, first_library


folder_of_target = {}


def layer_of(relative):
    """The (layer index, named folder) a path relative to the root lies in."""
    best = None
    for index, (_, folders) in enumerate(LAYERS):
        for folder in folders:
            if relative == folder or relative.startswith(folder + "/"):
                if best is None or len(folder) > len(best[1]):
                    best = (index, folder)
    return best


def order_breaches(root):
    """Includes and links that go up the declared layers, or across a layer."""
    breaches = []
    def check(what, src_rel, dst_rel):
        src, dst = layer_of(src_rel), layer_of(dst_rel)
        if src is None or dst is None or src[1] == dst[1]:
            return
        if dst[0] > src[0]:
            breaches.append("%s reaches up from %s (%s) to %s (%s)" % (
                what, src[1], LAYERS[src[0]][0], dst[1], LAYERS[dst[0]][0]))
        elif dst[0] == src[0]:
            breaches.append("%s joins %s and %s, of one layer (%s)" % (
                what, src[1], dst[1], LAYERS[src[0]][0]))
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if not d.startswith(".") and d not in ("build", "dist")]
        for name in files:
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(folder, name)
            with open(path, errors="replace") as source:
                text = source.read()
            for included in ANY_INCLUDE.findall(text):
                candidates = [os.path.normpath(os.path.join(folder, included)),
                              os.path.normpath(os.path.join(root, included))]
                header = next((c for c in candidates if os.path.exists(c)), None)
                if header is None:
                    continue
                check(os.path.relpath(path, root) + " including " + included,
                      os.path.relpath(folder, root), os.path.relpath(os.path.dirname(header), root))
    return breaches


def owners(sources, first_library):
    owner = {}
    for target, files in sources.items():
        for path in files:
            if path.endswith(".cpp") and not target.endswith("_tests"):
                owner.setdefault(path[:-4] + ".h", target)
    return owner


def closure(target, links, known):
    seen, stack = set(), [target]
    while stack:
        current = stack.pop()
        if current in seen:
            continue
        seen.add(current)
        stack.extend(t for t in links.get(current, ()) if t in known)
    return seen


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else ".")
    sources, links, first_library = read_targets(root)
    owner = owners(sources, first_library)
    known = set(sources)

    def owner_of(header):
        if header in owner:
            return owner[header]
        if not os.path.exists(header):
            return None
        return first_library.get(os.path.dirname(header))

    breaches = []
    folder_edges = {}
    for target, files in sorted(sources.items()):
        allowed = closure(target, links, known)
        checked = list(files) + [h for h, t in owner.items() if t == target]
        for path in checked:
            if not os.path.exists(path) or "/testing/" in path:
                continue
            with open(path, errors="replace") as source:
                text = source.read()
            for name in INCLUDE.findall(text):
                candidates = [os.path.normpath(os.path.join(os.path.dirname(path), name)),
                              os.path.normpath(os.path.join(root, name))]
                header = next((c for c in candidates if os.path.exists(c)), None)
                if header is None or "/tests/" in header or "/testing/" in header:
                    continue
                needed = owner_of(header)
                if needed and "/tests/" not in path:
                    src = os.path.relpath(os.path.dirname(path), root)
                    dst = os.path.relpath(os.path.dirname(header), root)
                    if src != dst:
                        folder_edges.setdefault(src, set()).add(dst)
                if needed and needed not in allowed:
                    breaches.append("%s (%s) includes %s of %s, which it does not link" % (
                        os.path.relpath(path, root), target, os.path.relpath(header, root),
                        needed))
    # Folders are layers: no folder may reach back to one that includes it.
    def reaches(start, goal):
        seen, stack = set(), [start]
        while stack:
            current = stack.pop()
            if current == goal:
                return True
            if current not in seen:
                seen.add(current)
                stack.extend(folder_edges.get(current, ()))
        return False
    for src in sorted(folder_edges):
        for dst in sorted(folder_edges[src]):
            if reaches(dst, src):
                breaches.append("the folders %s and %s include each other's headers" % (
                    min(src, dst), max(src, dst)))
    breaches += order_breaches(root)
    for target, linked in links.items():
        for other in linked:
            if target in folder_of_target and other in folder_of_target:
                src = layer_of(os.path.relpath(folder_of_target[target], root))
                dst = layer_of(os.path.relpath(folder_of_target[other], root))
                if src and dst and src[1] != dst[1] and dst[0] >= src[0]:
                    breaches.append("%s (%s) links %s (%s), which is not below it" % (
                        target, src[1], other, dst[1]))
    for breach in sorted(set(breaches)):
        print(breach)
    print("%d targets checked against %d layers (%s), %d breaches" % (
        len(sources), len(LAYERS), " < ".join("/".join(f) for _, f in LAYERS),
        len(set(breaches))))
    return 1 if breaches else 0


if __name__ == "__main__":
    sys.exit(main())

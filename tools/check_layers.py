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
through others, a header of a folder that includes one of its own. Prints each
breach and exits 1 when there is one.
"""

import os
import re
import sys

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
            sources.setdefault(name, []).extend(files_)
            links.setdefault(name, set())
            if kind == "add_library" and files_:
                first_library.setdefault(folder, name)
    return sources, links, first_library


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
    for breach in sorted(set(breaches)):
        print(breach)
    print("%d targets checked, %d breaches" % (len(sources), len(set(breaches))))
    return 1 if breaches else 0


if __name__ == "__main__":
    sys.exit(main())

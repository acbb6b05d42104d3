#!/usr/bin/env python3
"""Prints which folder of the sources includes which, and the includes the layers refuse.

    python3 scripts/include_graph.py        # the graph of src/core and src/app, one edge a line
    python3 scripts/include_graph.py -v     # each edge followed by the files that make it

src/core: a folder may include the folders its row of src/core/CMakeLists.txt USES, and what those use in turn (the
build gives it nothing else). src/app: shell/ includes no shared/ or features/, shared/ no features/, and a feature no
other feature. Below the graph come the edges that break those rules (the build refuses them) and the words of the
table no include needs any more; the exit status is 1 when an edge is refused.
"""
import argparse
import collections
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SRC = os.path.join(ROOT, "src")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
ROW = re.compile(r"orvi_core_module\(([^)]*)\)")


def app_folder(path):
    """The layer of a file of src/app: shell, shared, features/<screen>, or the file itself at the top."""
    parts = path.split("/")
    if parts[0] == "features" and len(parts) > 2:
        return "features/" + parts[1]
    return parts[0] if len(parts) > 1 else os.path.splitext(path)[0]


def folder_of(tree, path):
    return path.split("/")[0] if tree == "core" else app_folder(path)


def resolve(directory, target):
    """Where an include lands, as the compiler looks: the including file's folder first, then src/core, src/app."""
    local = os.path.normpath(os.path.join(directory, target))
    for tree in ("core", "app"):
        base = os.path.join(SRC, tree)
        if os.path.exists(local) and local.startswith(base + os.sep):
            return tree, os.path.relpath(local, base)
    for tree in ("core", "app"):
        if os.path.exists(os.path.join(SRC, tree, target)):
            return tree, target
    return None


def edges():
    found = collections.defaultdict(set)
    for tree in ("core", "app"):
        base = os.path.join(SRC, tree)
        for directory, _, files in os.walk(base):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(directory, name)
                source = os.path.relpath(path, base)
                with open(path, encoding="utf-8", errors="replace") as text:
                    for line in text:
                        match = INCLUDE.match(line)
                        landed = match and resolve(directory, match.group(1))
                        if not landed:
                            continue
                        start = (tree, folder_of(tree, source))
                        end = (landed[0], folder_of(landed[0], landed[1]))
                        if start != end:
                            found[(start, end)].add(source)
    return found


def table():
    """Each folder of src/core and the folders its row names after USES."""
    with open(os.path.join(SRC, "core", "CMakeLists.txt"), encoding="utf-8") as text:
        rows = ROW.findall(text.read())
    uses = {}
    for row in rows:
        words = row.split()
        if not words or words[0].startswith("$"):
            continue
        listed, section = [], None
        for word in words[1:]:
            if word in ("USES", "LIBS"):
                section = word
            elif section == "USES":
                listed.append(word)
        uses[words[0]] = listed
    return uses


def reachable(uses, folder):
    seen, todo = set(), list(uses.get(folder, []))
    while todo:
        step = todo.pop()
        if step not in seen:
            seen.add(step)
            todo.extend(uses.get(step, []))
    return seen


def app_refuses(start, end):
    if end[0] != "app" or start[1] in ("AppStartup", "main"):
        return False
    if start[1] == "shell":
        return end[1] != "shell"
    if start[1] == "shared":
        return end[1] not in ("shell", "shared")
    if start[1].startswith("features/"):
        return end[1].startswith("features/") or end[1] not in ("shell", "shared")
    return False


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("-v", "--verbose", action="store_true", help="list the files behind each edge")
    verbose = parser.parse_args().verbose

    found = edges()
    uses = table()
    refused, needed = [], set()
    for (start, end), files in sorted(found.items()):
        label = f"{start[0]}/{start[1]} -> {end[0]}/{end[1]}"
        print(f"{label}  ({len(files)} file{'' if len(files) == 1 else 's'})")
        if verbose:
            for name in sorted(files):
                print(f"    {name}")
        if start[0] == "core" and end[0] == "core":
            needed.add((start[1], end[1]))
            if start[1] not in uses or end[1] not in reachable(uses, start[1]):
                refused.append((label, files))
        elif start[0] == "core" and end[0] == "app":
            refused.append((label, files))
        elif start[0] == "app" and app_refuses(start, end):
            refused.append((label, files))

    unused = [(folder, used) for folder, listed in uses.items() for used in listed if (folder, used) not in needed]
    if unused:
        print("\nwords of the table of src/core/CMakeLists.txt that no include needs:")
        for folder, used in unused:
            print(f"    {folder} USES {used}")
    if refused:
        print("\nrefused by the layers:")
        for label, files in refused:
            print(f"    {label}: {', '.join(sorted(files))}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

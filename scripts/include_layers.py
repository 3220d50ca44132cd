#!/usr/bin/env python3
"""Checks that the includes between the source folders point one way, as
HACKING.md draws them: a file includes only files of its own folder and of the
folders below it, and no file includes itself again through others.

    scripts/include_layers.py SRC_DIR
    scripts/include_layers.py --self-test

Every quoted include must name a file under SRC_DIR (by its path from there,
or beside the including file); every folder holding sources must have its
place in LAYERS."""
import os
import re
import sys
import tempfile

# Each folder and the folders it includes directly (its arrows in HACKING.md);
# it may include whatever those include in turn. Inside platform/, the host
# core stands on the interface beside it and each system on the host core;
# nothing outside platform/ includes its subfolders.
LAYERS = {
    "text": [],
    "dos": ["text"],
    "platform": ["dos"],
    "platform/host": ["platform"],
    "platform/posix": ["platform/host"],
    "platform/windows": ["platform/host"],
    "regex": ["text"],
    "core": ["platform", "regex"],
    "lfn": ["core"],
    "upload": ["lfn"],
    "config": ["core"],
    "run": ["upload", "config"],
}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCE_SUFFIXES = (".h", ".cc")


def layer_order(layers):
    """The folders bottom up, or the folders of a cycle among the arrows."""
    order, state = [], {}

    def visit(folder, trail):
        if state.get(folder) == "done":
            return None
        if state.get(folder) == "open":
            return trail[trail.index(folder):] + [folder]
        state[folder] = "open"
        for below in layers.get(folder, []):
            cycle = visit(below, trail + [folder])
            if cycle:
                return cycle
        state[folder] = "done"
        order.append(folder)
        return None

    for folder in sorted(layers):
        cycle = visit(folder, [])
        if cycle:
            return None, cycle
    return order, None


def reachable(layers):
    """Each folder with every folder it may include, itself among them."""
    order, _ = layer_order(layers)
    below = {}
    for folder in order:
        seen = {folder}
        for lower in layers[folder]:
            seen |= below[lower]
        below[folder] = seen
    return below


def read_includes(src):
    """Each source file (its path from src) with the files it includes."""
    graph, problems = {}, []
    for root, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.relpath(os.path.join(root, name), src).replace(os.sep, "/")
            targets = []
            with open(os.path.join(root, name), encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    named = m.group(1)
                    beside = os.path.join(os.path.dirname(path), named).replace(os.sep, "/")
                    if os.path.isfile(os.path.join(src, named)):
                        targets.append((named, number))
                    elif "/" not in named and os.path.isfile(os.path.join(src, beside)):
                        targets.append((beside, number))
                    else:
                        problems.append(f"{path}:{number}: includes \"{named}\", which is no file under the sources")
            graph[path] = targets
    return graph, problems


def include_cycle(graph):
    """One chain of files that includes its own start, or None."""
    state = {}
    for start in sorted(graph):
        if state.get(start):
            continue
        # Depth first without recursion: (file, index of its next include).
        stack = [(start, 0)]
        state[start] = "open"
        while stack:
            path, i = stack[-1]
            targets = graph.get(path, [])
            if i == len(targets):
                state[path] = "done"
                stack.pop()
                continue
            stack[-1] = (path, i + 1)
            target = targets[i][0]
            if state.get(target) == "open":
                chain = [p for p, _ in stack]
                return chain[chain.index(target):] + [target]
            if not state.get(target):
                state[target] = "open"
                stack.append((target, 0))
    return None


def check(src, layers=LAYERS):
    """Every breach of the layering under src, as lines to print."""
    order, cycle = layer_order(layers)
    if cycle:
        return ["the folders' arrows form a cycle: " + " -> ".join(cycle)]
    unknown = [f for folder in layers for f in layers[folder] if f not in layers]
    if unknown:
        return [f"an arrow names {f}, which has no place of its own" for f in unknown]
    may_include = reachable(layers)
    graph, problems = read_includes(src)
    folders = {os.path.dirname(path) for path in graph}
    problems += [f"{folder or '.'}/ holds sources but has no place among the layers" for folder in sorted(folders)
                 if folder not in layers]
    problems += [f"{folder}/ has a place among the layers but holds no sources" for folder in sorted(layers)
                 if folder not in folders]
    for path, targets in sorted(graph.items()):
        folder = os.path.dirname(path)
        if folder not in layers:
            continue
        for target, number in targets:
            if os.path.dirname(target) not in may_include[folder]:
                problems.append(f"{path}:{number}: {folder}/ includes {target}, of a folder it may not include")
    cycle = include_cycle(graph)
    if cycle:
        problems.append("files include themselves again: " + " -> ".join(cycle))
    return problems


def self_test():
    """The check against small trees, each with one breach or none."""
    layers = {"low": [], "mid": ["low"], "side": ["low"], "top": ["mid", "side"]}
    cases = [
        ("a one-way tree passes",
         {"low/a.h": "", "mid/b.h": '#include "low/a.h"\n', "side/c.cc": '#include "low/a.h"\n',
          "top/d.cc": '#include "mid/b.h"\n#include "side/c.h"\n#include "low/a.h"\n', "side/c.h": ""}, []),
        ("an include from a lower folder up",
         {"low/a.h": '#include "mid/b.h"\n', "mid/b.h": "", "side/c.h": "", "top/d.h": ""},
         ["low/a.h:1: low/ includes mid/b.h"]),
        ("an include across to a folder beside it",
         {"low/a.h": "", "mid/b.h": '#include "side/c.h"\n', "side/c.h": "", "top/d.h": ""},
         ["mid/b.h:1: mid/ includes side/c.h"]),
        ("a cycle of files in one folder",
         {"low/a.h": '#include "low/b.h"\n', "low/b.h": ' # include "low/a.h"\n', "mid/b.h": "",
          "side/c.h": "", "top/d.h": ""},
         ["files include themselves again: low/a.h -> low/b.h -> low/a.h"]),
        ("a file beside its includer, named without its folder",
         {"low/a.h": '#include "b.h"\n', "low/b.h": '#include "a.h"\n', "mid/b.h": "", "side/c.h": "",
          "top/d.h": ""},
         ["files include themselves again: low/a.h -> low/b.h -> low/a.h"]),
        ("an include of no file",
         {"low/a.h": '#include "low/gone.h"\n', "mid/b.h": "", "side/c.h": "", "top/d.h": ""},
         ['low/a.h:1: includes "low/gone.h"']),
        ("a folder with no place",
         {"low/a.h": "", "mid/b.h": "", "side/c.h": "", "top/d.h": "", "new/e.cc": ""},
         ["new/ holds sources but has no place"]),
    ]
    failures = 0
    for title, files, expected in cases:
        with tempfile.TemporaryDirectory() as src:
            for path, text in files.items():
                os.makedirs(os.path.join(src, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(src, path), "w", encoding="utf-8") as f:
                    f.write(text)
            found = check(src, layers)
        ok = len(found) == len(expected) and all(any(e in line for line in found) for e in expected)
        if not ok:
            failures += 1
            print(f"FAIL {title}: expected {expected}, found {found}")
    cyclic = {"low": ["top"], "mid": ["low"], "side": ["low"], "top": ["mid", "side"]}
    found = check(tempfile.gettempdir(), cyclic)
    if not (len(found) == 1 and found[0].startswith("the folders' arrows form a cycle")):
        failures += 1
        print(f"FAIL arrows in a cycle: found {found}")
    return failures


def main():
    if sys.argv[1:] == ["--self-test"]:
        return 1 if self_test() else 0
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    problems = check(sys.argv[1])
    for line in problems:
        print(line)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())

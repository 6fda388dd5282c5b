#!/usr/bin/env python3
"""Fails when a folder of src/ includes (with "..." or <...>) a folder that is
not below it in the house's order (LEVELS), or when the folders' includes make
a loop; prints the include or the loop. A new folder must be given its level
here first."""
import os
import re
import sys

src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")


def folder_of(rel):
    parts = rel.split("/")
    return "/".join(parts[:2]) if parts[0] == "platform" else parts[0]


# Lowest first; a folder includes only folders of a lower level.
LEVELS = {
    "platform/system": 0,
    "platform/identity": 1,
    "platform/programs": 1,
    "platform/media": 1,
    "platform/walking": 2,
    "platform/writing": 3,
    "platform/queries": 3,
    "platform/search": 3,
    "platform/macfiles": 4,
    "platform/qt": 5,
    "zip": 6,
    "app": 6,
    "panels": 7,
    "info": 8,
    "hexview": 8,
    "search": 8,
    "update": 8,
    "browser": 9,
    "program": 10,
}

edges = {}
wrong = []
for root, _, files in os.walk(src):
    rel = os.path.relpath(root, src)
    if rel == ".":
        continue
    here = folder_of(rel)
    for name in files:
        if not name.endswith((".h", ".cpp")):
            continue
        with open(os.path.join(root, name), encoding="utf-8", errors="replace") as f:
            # Both forms: src/ is on the include path, so <browser/X.h> reaches
            # the same file as "browser/X.h"; a system header names no folder here.
            for m in re.finditer(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)', f.read(), re.M):
                target = m.group(1) or m.group(2)
                if "/" not in target:
                    continue
                there = folder_of(target)
                if there != here and os.path.isdir(os.path.join(src, there)):
                    edges.setdefault(here, set()).add(there)
                    if here not in LEVELS or there not in LEVELS:
                        wrong.append("%s/%s includes %s: give %s a level in tools/layering.py"
                                     % (rel, name, target, here if here not in LEVELS else there))
                    elif LEVELS[there] >= LEVELS[here]:
                        wrong.append("%s/%s includes %s, which is not below %s" % (rel, name, target, here))

if wrong:
    print("\n".join(sorted(set(wrong))))
    sys.exit(1)

# A depth-first search for a cycle, reported as the chain of folders.
state = {}


def visit(node, chain):
    state[node] = "open"
    for nxt in sorted(edges.get(node, ())):
        if state.get(nxt) == "open":
            return chain + [node, nxt]
        if nxt not in state:
            loop = visit(nxt, chain + [node])
            if loop:
                return loop
    state[node] = "done"
    return None


for start in sorted(edges):
    if start not in state:
        loop = visit(start, [])
        if loop:
            print("include loop: " + " -> ".join(loop))
            sys.exit(1)
print("%d folders, each including only folders below it, with no loop" % len(edges))

#!/usr/bin/env python3
"""Fails when a folder of src/ includes a folder that includes it, directly or
through others: each folder includes only folders below it. Prints the loop."""
import os
import re
import sys

src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")


def folder_of(rel):
    parts = rel.split("/")
    return "/".join(parts[:2]) if parts[0] == "platform" else parts[0]


edges = {}
for root, _, files in os.walk(src):
    rel = os.path.relpath(root, src)
    if rel == ".":
        continue
    here = folder_of(rel)
    for name in files:
        if not name.endswith((".h", ".cpp")):
            continue
        with open(os.path.join(root, name), encoding="utf-8", errors="replace") as f:
            for m in re.finditer(r'^\s*#\s*include\s+"([^"]+)"', f.read(), re.M):
                target = m.group(1)
                if "/" not in target:
                    continue
                there = folder_of(target)
                if there != here and os.path.isdir(os.path.join(src, there)):
                    edges.setdefault(here, set()).add(there)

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
print("no include loops among %d folders" % len(edges))

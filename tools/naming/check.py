#!/usr/bin/env python3
"""Holds the naming rule: runs clang-tidy's readability-identifier-naming,
configured by the tree's .clang-tidy, over the project's own sources listed in
a build's compile_commands.json (clang-tidy finds .clang-tidy beside them), in
parallel, and fails listing every name that breaks the rule.

The names kept as the original design spells them (tools/naming/kept-names.txt,
one a line) are let be: their warnings are dropped here, as a pattern of
hundreds of names in the configuration would make clang-tidy several times
slower. With --export-fixes, the fixes are exported as they come; the caller
drops those of kept names (see kept_names).

    check.py SOURCE_DIR BUILD_DIR [-j N] [--export-fixes DIR] [--clang-tidy PATH]

With --export-fixes each translation unit's fixes are written to DIR, for
clang-apply-replacements; the check then still reports what it found.
"""
import argparse
import concurrent.futures
import json
import os
import re
import shutil
import subprocess
import sys

OWN_FOLDERS = ("src", "tests", "bench", "fuzz")
WARNING = re.compile(r"^(?P<file>/[^:]+):(?P<line>\d+):(?P<col>\d+): warning: (?P<text>invalid case style for "
                     r"(?P<kind>[a-z ]+) '(?P<name>[^']+)') \[readability-identifier-naming\]")


def kept_names(source_dir):
    path = os.path.join(source_dir, "tools", "naming", "kept-names.txt")
    with open(path, encoding="utf-8") as f:
        return sorted({line.strip() for line in f if line.strip() and not line.startswith("#")})


def own_sources(source_dir, build_dir):
    root = os.path.realpath(source_dir)
    with open(os.path.join(build_dir, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    files = set()
    for e in entries:
        path = os.path.realpath(os.path.join(e.get("directory", ""), e["file"]))
        rel = os.path.relpath(path, root)
        if rel.split(os.sep)[0] in OWN_FOLDERS:
            files.add(path)
    return sorted(files)


def run_one(tidy, build_dir, path, fixes_dir, index):
    argv = [tidy, "-p", build_dir, "--quiet"]
    if fixes_dir:
        argv.append("--export-fixes=" + os.path.join(fixes_dir, "%04d.yaml" % index))
    argv.append(path)
    done = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, check=False)
    return path, done.returncode, done.stdout, done.stderr


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("source_dir")
    parser.add_argument("build_dir")
    parser.add_argument("-j", type=int, default=os.cpu_count() or 4)
    parser.add_argument("--export-fixes", metavar="DIR")
    parser.add_argument("--clang-tidy", default=shutil.which("clang-tidy") or "clang-tidy")
    parser.add_argument("--files", nargs="*", help="only these sources (default: all of the project's own)")
    args = parser.parse_args()

    files = [os.path.realpath(f) for f in args.files] if args.files else own_sources(args.source_dir, args.build_dir)
    if not files:
        print("no source of the project in %s/compile_commands.json" % args.build_dir)
        return 2
    if args.export_fixes:
        os.makedirs(args.export_fixes, exist_ok=True)

    kept = set(kept_names(args.source_dir))
    root = os.path.realpath(args.source_dir)
    build = os.path.realpath(args.build_dir)

    def own(path):
        path = os.path.realpath(path)
        return path.startswith(root + os.sep) and not path.startswith(build + os.sep) and \
            os.path.relpath(path, root).split(os.sep)[0] in OWN_FOLDERS

    found = {}
    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.j)) as pool:
        jobs = [pool.submit(run_one, args.clang_tidy, args.build_dir, f, args.export_fixes, i)
                for i, f in enumerate(files)]
        for job in concurrent.futures.as_completed(jobs):
            path, code, out, err = job.result()
            hits = [m for m in map(WARNING.match, out.splitlines()) if m]
            for m in hits:
                if m["name"] in kept or not own(m["file"]):
                    continue
                found[(m["file"], int(m["line"]), int(m["col"]))] = m["text"]
            # clang-tidy fails on a source it cannot compile: that hides names.
            if code != 0 and not hits:
                failed.append((path, (err or out).strip().splitlines()[-5:]))

    root += os.sep
    for (path, line, col), text in sorted(found.items()):
        print("%s:%d:%d: %s" % (path.replace(root, "", 1), line, col, text))
    for path, lines in failed:
        print("%s: clang-tidy could not check it:\n    %s" % (path.replace(root, "", 1), "\n    ".join(lines)))
    names = sorted({text.rsplit("'", 2)[1] for text in found.values()})
    if names:
        print("\n%d names break the naming rule (.clang-tidy): %s" % (len(names), " ".join(names)))
    print("%d sources checked" % len(files))
    return 1 if found or failed else 0


if __name__ == "__main__":
    sys.exit(main())

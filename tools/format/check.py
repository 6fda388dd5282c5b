#!/usr/bin/env python3
"""Holds the layout: runs `clang-format --dry-run -Werror` with the tree's
.clang-format over the C++ sources of src/, tests/, bench/, fuzz/ and tools/
(the generator of our pictures and sounds), and fails listing every file it
would change (apply it with clang-format -i).

    check.py SOURCE_DIR [--clang-format PATH] [-j N]

-j defaults to VANTOREL_JOBS, else one clang-format per core.
"""
import argparse
import concurrent.futures
import os
import shutil
import subprocess
import sys

FOLDERS = ("src", "tests", "bench", "fuzz", "tools")
SUFFIXES = (".h", ".hpp", ".cpp", ".cc")


def sources(root):
    found = []
    for folder in FOLDERS:
        for top, dirs, files in os.walk(os.path.join(root, folder)):
            dirs.sort()
            found += [os.path.join(top, f) for f in sorted(files) if f.endswith(SUFFIXES)]
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("source_dir")
    parser.add_argument("--clang-format", default=shutil.which("clang-format") or "clang-format")
    parser.add_argument("-j", type=int, default=int(os.environ.get("VANTOREL_JOBS") or os.cpu_count() or 4))
    args = parser.parse_args()
    root = os.path.realpath(args.source_dir)
    files = sources(root)
    if not files:
        print("no sources under %s" % root)
        return 2

    def check(batch):
        argv = [args.clang_format, "--dry-run", "-Werror", "--style=file"] + batch
        done = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, check=False)
        changed = {line.split(":", 1)[0] for line in done.stderr.splitlines() if ": error: code should be clang-formatted" in line}
        if done.returncode != 0 and not changed:
            return ["%s (clang-format failed: %s)" % (batch[0], done.stderr.strip()[:300])]
        return sorted(changed)

    batches = [files[i:i + 20] for i in range(0, len(files), 20)]
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.j)) as pool:
        changed = sorted(f for result in pool.map(check, batches) for f in result)
    for f in changed:
        print(os.path.relpath(f, root))
    if changed:
        print("\n%d of %d files are not laid out as .clang-format says; apply it with clang-format -i." %
              (len(changed), len(files)))
        return 1
    print("%d files laid out as .clang-format says" % len(files))
    return 0


if __name__ == "__main__":
    sys.exit(main())

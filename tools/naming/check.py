#!/usr/bin/env python3
"""Holds the naming rule: runs clang-tidy's readability-identifier-naming,
configured by the tree's .clang-tidy, over the project's own sources listed in
a build's compile_commands.json (clang-tidy finds .clang-tidy beside them), in
parallel, and fails listing every name that breaks the rule.

The published names that keep their spelling are listed by the file that
declares them and, for a member, the class that declares it
(tools/naming/kept-names.txt, "FILE: NAME Class::NAME ..."): a warning is let
be only for that name of that class in that file, so the same spelling
declared anywhere else, a new class of the same file included, is refused.
They are dropped here rather than written as a pattern in the configuration,
which would make clang-tidy several times slower. A full sweep also fails on a
kept name its file no longer declares.

Which sources: every one when the environment has CI set (the continuous
integration sets CI=true) or VANTOREL_NAMING=all, or with --all; otherwise
only those a change touches: the files changed against the merge base with
the upstream's main line (the remote's default branch, else origin/main, else
the branch's upstream, else the local main; committed, staged, unstaged or
new), and the sources that include a changed header, directly or through other
headers. The upstream comes first: on a clone whose local main holds the new
commits, the merge base with that main would be the change itself. A change to the rule or to
the kept names checks everything.

    check.py SOURCE_DIR BUILD_DIR [-j N] [--all | --files F...]
             [--export-fixes DIR] [--clang-tidy PATH] [--rekeep]

--rekeep (a full sweep) rewrites the kept list after code moved: each name
it lists anywhere is kept in the files that declare it now. Review its diff:
a kept spelling given to a new declaration is exactly what the check refuses.

-j defaults to VANTOREL_JOBS, else one clang-tidy per core. With
--export-fixes each translation unit's fixes are written to DIR, for
clang-apply-replacements (drop those of kept names first); the check then
still reports what it found.
"""
import argparse
import concurrent.futures
import json
import os
import re
import shutil
import subprocess
import sys

OWN_FOLDERS = ("src", "tests", "bench", "fuzz", "tools")
CXX = (".h", ".hpp", ".cpp", ".cc")
KEPT = os.path.join("tools", "naming", "kept-names.txt")
# A change to one of these can change the verdict on any source.
WHOLE_TREE = (".clang-tidy", KEPT.replace(os.sep, "/"))
WARNING = re.compile(r"^(?P<file>[^:\s][^:]*):(?P<line>\d+):(?P<col>\d+): warning: (?P<text>invalid case style for "
                     r"(?P<kind>[a-z ]+) '(?P<name>[^']+)') \[readability-identifier-naming\]")
INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)', re.M)
# The text before a "{" that opens a class, struct, union or enum body, and
# the name it gives (attributes, "final" and the bases allowed).
CLASS_HEAD = re.compile(r"\b(?:class|struct|union|enum(?:\s+(?:class|struct))?)\s+"
                        r"(?:(?:\[\[[^\]]*\]\]|alignas\s*\([^)]*\))\s*)*([A-Za-z_]\w*)(?:\s+final)?\s*(?::[^{;()]*)?$")
LITERAL_OR_COMMENT = re.compile(r'//[^\n]*|/\*.*?\*/|R"([^(\s]*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'',
                                re.S)


def blanked(text):
    """TEXT with comments and literals turned to spaces, lines kept."""
    return LITERAL_OR_COMMENT.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), text)


class Scopes:
    """Which classes enclose a place of a file: "Outer::Inner", or "" at
    namespace scope. Read from the text's braces, comments and literals
    left out; a function's body or a namespace adds nothing."""

    def __init__(self, text):
        text = blanked(text)
        self.line_starts = [0] + [m.end() for m in re.finditer(r"\n", text)]
        # (offset where a scope opens or closes, the classes from there on)
        self.changes = [(0, ())]
        stack = []
        head_start = 0
        for m in re.finditer(r"[{};]", text):
            if m.group(0) == "{":
                head = text[head_start:m.start()]
                # A preprocessor line is not part of the head.
                head = re.sub(r"^\s*#[^\n]*$", " ", head, flags=re.M).strip()
                found = CLASS_HEAD.search(head)
                stack.append(found.group(1) if found else None)
            elif m.group(0) == "}" and stack:
                stack.pop()
            head_start = m.end()
            if m.group(0) != ";":
                self.changes.append((m.end(), tuple(n for n in stack if n)))

    def at(self, line, col):
        offset = self.line_starts[min(line, len(self.line_starts)) - 1] + col - 1
        classes = ()
        for where, inside in self.changes:
            if where > offset:
                break
            classes = inside
        return "::".join(classes)


def qualified(scopes, path, line, col, name):
    """NAME as the kept list writes it: prefixed by the classes that declare it."""
    if path not in scopes:
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                scopes[path] = Scopes(f.read())
        except OSError:
            scopes[path] = None
    where = scopes[path].at(line, col) if scopes[path] else ""
    return where + "::" + name if where else name


def kept_names(source_dir):
    """{file relative to SOURCE_DIR: {name, ...}} from the kept list."""
    kept = {}
    with open(os.path.join(source_dir, KEPT), encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            path, sep, names = line.partition(": ")
            if not sep or not names.split():
                raise SystemExit("%s:%d: expected 'FILE: NAME ...', got %r" % (KEPT, number, line))
            kept.setdefault(path, set()).update(names.split())
    return kept


def write_kept(root, kept):
    """Rewrites the kept list with KEPT ({file: names}), its leading comment
    kept, each file on lines of at most 120 characters."""
    path = os.path.join(root, KEPT)
    with open(path, encoding="utf-8") as f:
        lines = [line.rstrip("\n") for line in f]
    out = []
    for line in lines:
        if not line.startswith("#"):
            break
        out.append(line)
    for file in sorted(kept):
        current = file + ":"
        for name in sorted(kept[file]):
            if len(current) + 1 + len(name) > 120 and current != file + ":":
                out.append(current)
                current = file + ":"
            current += " " + name
        out.append(current)
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


def own(root, build, path):
    path = os.path.realpath(path)
    return path.startswith(root + os.sep) and not path.startswith(build + os.sep) and \
        os.path.relpath(path, root).split(os.sep)[0] in OWN_FOLDERS


def compiled_sources(root, build):
    """{own source: the folder its compile command runs in}."""
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    files = {}
    for e in entries:
        path = os.path.realpath(os.path.join(e.get("directory", ""), e["file"]))
        if own(root, build, path):
            files[path] = e.get("directory", "")
    return files


def git(root, *args):
    done = subprocess.run(["git", "-C", root] + list(args), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                          text=True, check=False)
    return done.stdout if done.returncode == 0 else None


def changed_files(root):
    """(what the change is measured against, [changed paths relative to root]),
    or None where the tree is no git checkout."""
    if git(root, "rev-parse", "--verify", "-q", "HEAD") is None:
        return None
    base, against = None, "HEAD"
    upstream = (git(root, "symbolic-ref", "-q", "--short", "refs/remotes/origin/HEAD") or "").strip()
    for branch in (upstream, "origin/main", "@{upstream}", "main"):
        found = git(root, "merge-base", "HEAD", branch) if branch else None
        if found:
            base, against = found.strip(), "the merge base with " + branch
            break
    listed = git(root, "diff", "--name-only", "--no-renames", base or "HEAD") or ""
    listed += git(root, "ls-files", "--others", "--exclude-standard") or ""
    return against, sorted({line for line in listed.splitlines() if line})


def includers(root, headers):
    """The own sources and headers that include one of HEADERS (real paths),
    directly or through other headers."""
    by_file = {}
    for folder in OWN_FOLDERS:
        for top, _, names in os.walk(os.path.join(root, folder)):
            for name in names:
                if name.endswith(CXX):
                    path = os.path.join(top, name)
                    with open(path, encoding="utf-8", errors="replace") as f:
                        by_file[path] = [a or b for a, b in INCLUDE.findall(f.read())]
    reached, todo = set(), list(headers)
    while todo:
        header = todo.pop()
        for path, targets in by_file.items():
            if path in reached:
                continue
            # An include names the header by its path below an include folder,
            # or by its name beside the file that includes it.
            if any(header.endswith("/" + t) for t in targets):
                reached.add(path)
                if not path.endswith((".cpp", ".cc")):
                    todo.append(path)
    return reached


def sources_touched(root, compiled, changed):
    changed = {os.path.realpath(os.path.join(root, c)) for c in changed}
    changed = {c for c in changed if os.path.isfile(c) and c.endswith(CXX)}
    headers = {c for c in changed if not c.endswith((".cpp", ".cc"))}
    wanted = changed | includers(root, headers)
    return [f for f in sorted(compiled) if f in wanted]


def run_one(tidy, build_dir, path, fixes_dir, index):
    argv = [tidy, "-p", build_dir, "--quiet"]
    if fixes_dir:
        argv.append("--export-fixes=" + os.path.join(fixes_dir, "%04d.yaml" % index))
    argv.append(path)
    done = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, check=False)
    return path, done.returncode, done.stdout, done.stderr


def default_jobs():
    try:
        return max(1, int(os.environ.get("VANTOREL_JOBS", "")))
    except ValueError:
        return os.cpu_count() or 4


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("source_dir")
    parser.add_argument("build_dir")
    parser.add_argument("-j", type=int, default=default_jobs())
    parser.add_argument("--export-fixes", metavar="DIR")
    parser.add_argument("--clang-tidy", default=shutil.which("clang-tidy") or "clang-tidy")
    scope = parser.add_mutually_exclusive_group()
    scope.add_argument("--all", action="store_true", help="every own source the build compiles")
    scope.add_argument("--files", nargs="*", help="only these sources")
    parser.add_argument("--rekeep", action="store_true", help="rewrite the kept list from a full sweep")
    args = parser.parse_args()
    if args.rekeep:
        args.all, args.files = True, None

    root = os.path.realpath(args.source_dir)
    build = os.path.realpath(args.build_dir)
    kept = kept_names(root)
    compiled = compiled_sources(root, build)
    whole = args.all or bool(os.environ.get("CI")) or os.environ.get("VANTOREL_NAMING") == "all"
    if args.files:
        files, whole = [os.path.realpath(f) for f in args.files], False
    elif whole:
        files = sorted(compiled)
    else:
        change = changed_files(root)
        if change is None or any(c in WHOLE_TREE for c in change[1]):
            files, whole = sorted(compiled), True
        else:
            files = sources_touched(root, compiled, change[1])
            print("%d of %d sources touched by the change against %s (VANTOREL_NAMING=all checks every one)"
                  % (len(files), len(compiled), change[0]))
            if not files:
                return 0
    if not files:
        print("no source of the project in %s/compile_commands.json" % args.build_dir)
        return 2
    if args.export_fixes:
        os.makedirs(args.export_fixes, exist_ok=True)

    found = {}
    used = set()
    declared = set()
    failed = []
    scopes = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.j)) as pool:
        jobs = [pool.submit(run_one, args.clang_tidy, build, f, args.export_fixes, i) for i, f in enumerate(files)]
        for job in concurrent.futures.as_completed(jobs):
            path, code, out, err = job.result()
            hits = [m for m in map(WARNING.match, out.splitlines()) if m]
            for m in hits:
                # A path as the compile command gave it, maybe relative to its folder.
                where = os.path.join(compiled.get(path, build), m["file"])
                if not own(root, build, where):
                    continue
                rel = os.path.relpath(os.path.realpath(where), root)
                name = qualified(scopes, os.path.realpath(where), int(m["line"]), int(m["col"]), m["name"])
                declared.add((rel, name))
                if name in kept.get(rel, ()):
                    used.add((rel, name))
                    continue
                found[(rel, int(m["line"]), int(m["col"]))] = (m["text"], name)
            # clang-tidy fails on a source it cannot compile: that hides names.
            if code != 0 and not hits:
                failed.append((path, (err or out).strip().splitlines()[-5:]))

    if args.rekeep:
        spellings = {name for names_kept in kept.values() for name in names_kept}
        now = {}
        for path, name in declared:
            if name in spellings:
                now.setdefault(path, set()).add(name)
        write_kept(root, now)
        found = {k: t for k, t in found.items() if t[1] not in spellings}
        kept, used = now, declared
    for (path, line, col), (text, name) in sorted(found.items()):
        print("%s:%d:%d: %s%s" % (path, line, col, text, " (%s)" % name if "::" in name else ""))
    for path, lines in failed:
        print("%s: clang-tidy could not check it:\n    %s" % (os.path.relpath(path, root), "\n    ".join(lines)))
    names = sorted({name for _, name in found.values()})
    if names:
        print("\n%d names break the naming rule (.clang-tidy): %s" % (len(names), " ".join(names)))
        print("A published name keeps its spelling only where %s lists it: FILE: NAME or FILE: Class::NAME"
              % KEPT)
    stale = sorted((path, name) for path, names_kept in kept.items() for name in names_kept
                   if (path, name) not in used) if whole else []
    for path, name in stale:
        print("%s: %s is kept but not declared there any more: drop it from %s" % (path, name, KEPT))
    print("%d sources checked" % len(files))
    return 1 if found or failed or stale else 0


if __name__ == "__main__":
    sys.exit(main())

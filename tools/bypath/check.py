#!/usr/bin/env python3
"""Fails when the code of a command looks an item up by its path: opens,
examines or identifies it through a path that may lead elsewhere by now,
rather than through the item or the folder held since the user saw it.

Commands live in the folders named in COMMAND_FOLDERS. A few places must
start from a path (a path the user typed, the desktop folder the user-dirs
file names, the settings file); they are listed in allowed.txt, each with
why, by the file and the text of the call. Prints every other call found,
and notes a listed place no longer there.

Usage: check.py SRC [ALLOWED]"""
import os
import re
import sys

COMMAND_FOLDERS = ("app", "browser", "hexview", "info", "panels", "search")

# System calls and library calls that take a path, not a descriptor. A
# call relative to the current folder (AT_FDCWD) is a path as well.
PATH_CALLS = (
    "open", "open64", "creat", "opendir", "stat", "lstat", "stat64", "lstat64", "access", "euidaccess",
    "truncate", "chmod", "chown", "lchown", "utimes", "lutimes", "unlink", "rmdir", "rename", "mkdir",
    "mkfifo", "mknod", "link", "symlink", "readlink", "realpath", "statfs", "statvfs", "getxattr",
    "lgetxattr", "setxattr", "lsetxattr", "removexattr", "lremovexattr", "listxattr", "llistxattr",
    "chdir", "fopen",
)
# The code calls the system as ::name(...): a bare name may be a function
# of our own (a panel's open(), a query's link()). The C library's own
# names are found bare as well.
CALL = re.compile(r"(?:(?<![\w.>:])::(%s)|(?<![\w.>:])(fopen|opendir|realpath))\s*\(" % "|".join(PATH_CALLS))
OTHERS = [
    (re.compile(r"\bAT_FDCWD\b"), "a call relative to the current folder"),
    (re.compile(r"\bItemIdentity::ofPath\s*\("), "an identity taken by path"),
    (re.compile(r"\bHeldFolder::open\s*\("), "a folder held by path"),
    (re.compile(r"\bHeldItem::byPath\s*\("), "an item held by path"),
    (re.compile(r"\bstd::(?:i|o)?fstream\b"), "a file opened by path"),
    (re.compile(r"\bstd::filesystem::(?:status|symlink_status|exists|is_\w+|file_size|directory_iterator|"
                r"recursive_directory_iterator|canonical|weakly_canonical|remove\w*|rename|copy\w*|"
                r"create_\w+|last_write_time|permissions)\b"), "a path examined or changed"),
    (re.compile(r"\bQFile(?:Info)?\s*[\w]*\s*\(|\bQFile::(?:exists|remove|rename|copy|link|permissions)\b|\bQDir\b"),
     "a path examined or changed by Qt"),
]


def code_only(text):
    """The text with comments and string and character literals blanked,
    line ends kept, so what remains is code and line numbers still hold."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("".join(ch if ch == "\n" else " " for ch in text[i:j]))
            i = j
        elif c == 'R' and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            m = re.match(r'R"([^(]*)\(', text[i:])
            end = text.find(")" + (m.group(1) if m else "") + '"', i)
            j = n if end < 0 else end + len(m.group(1) if m else "") + 2
            out.append("".join(ch if ch == "\n" else " " for ch in text[i:j]))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(c + " " * (j - i - 2) + (c if j - i >= 2 else ""))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def read_allowed(path):
    allowed = []
    if not path or not os.path.exists(path):
        return allowed
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            where, _, rest = line.partition(": ")
            text = rest.split("  # ")[0].strip()
            if not where or not text:
                sys.exit("allowed.txt: a line is FILE: TEXT OF THE CALL  # why: %r" % line)
            allowed.append((where.strip(), text))
    return allowed


def findings(src, allowed):
    found = []
    used = set()
    for folder in COMMAND_FOLDERS:
        top = os.path.join(src, folder)
        for root, _, files in os.walk(top):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp")):
                    continue
                full = os.path.join(root, name)
                rel = os.path.relpath(full, os.path.dirname(os.path.abspath(src)))
                with open(full, encoding="utf-8", errors="replace") as f:
                    raw = f.read()
                code = code_only(raw).split("\n")
                lines = raw.split("\n")
                for number, line in enumerate(code, 1):
                    if line.lstrip().startswith("#"):
                        continue
                    hits = ["%s() by path" % (m.group(1) or m.group(2)) for m in CALL.finditer(line)]
                    hits += [why for pattern, why in OTHERS if pattern.search(line)]
                    if not hits:
                        continue
                    text = lines[number - 1].strip()
                    keys = [k for k in allowed if k[0] == rel and k[1] in text]
                    if keys:
                        used.update(keys)
                        continue
                    found.append("%s:%d: %s: %s" % (rel, number, ", ".join(hits), text))
    return found, [k for k in allowed if k not in used]


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    src = sys.argv[1]
    allowed_file = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(__file__), "allowed.txt")
    found, unused = findings(src, read_allowed(allowed_file))
    for f in found:
        print(f)
    # Not a failure: a change that removes a call by path merges apart from
    # the list, which is tidied afterwards.
    for where, text in unused:
        print("note: %s: allowed.txt lets be %r, which is no longer there: take it off the list" % (where, text))
    if found:
        print("%d call(s) by path in the code of commands: act on the held item or folder "
              "(platform::ShownItem, HeldItem, HeldFolder), or list the place in %s with why"
              % (len(found), allowed_file))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())

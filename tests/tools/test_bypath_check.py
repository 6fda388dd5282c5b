#!/usr/bin/env python3
"""The by-path check itself (tools/bypath/check.py), run on small trees of
its own: each call that looks an item up by path in the code of a command
is refused and named; a call through a held descriptor, the same words in a
comment or a string, a function of our own of the same name, code outside
the commands' folders and a place the allowed list names are let be.

    test_bypath_check.py SOURCE_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE_DIR = None


def run_check(files, allowed=""):
    root = tempfile.mkdtemp(prefix="bypath-check-")
    try:
        for path, text in files.items():
            full = os.path.join(root, "src", path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
        allowed_path = os.path.join(root, "allowed.txt")
        with open(allowed_path, "w", encoding="utf-8") as f:
            f.write(allowed)
        r = subprocess.run([sys.executable, os.path.join(SOURCE_DIR, "tools/bypath/check.py"),
                            os.path.join(root, "src"), allowed_path], capture_output=True, text=True)
        return r.returncode, r.stdout + r.stderr
    finally:
        shutil.rmtree(root)


def command(body):
    return '#include "platform/identity/HeldFolder.h"\n#include <fcntl.h>\nvoid act(const std::string& path, ' \
           'int dirfd) {\n' + body + "\n}\n"


class ByPathCheck(unittest.TestCase):
    def test_each_call_by_path_in_a_command_is_refused_and_named(self):
        cases = [
            ("open", "    int fd = ::open(path.c_str(), O_RDONLY);", "open() by path"),
            ("stat", "    struct stat st{};\n    ::stat(path.c_str(), &st);", "stat() by path"),
            ("lstat", "    struct stat st{};\n    ::lstat(path.c_str(), &st);", "lstat() by path"),
            ("openat from the current folder", "    ::openat(AT_FDCWD, path.c_str(), O_RDONLY);",
             "a call relative to the current folder"),
            ("identity", "    auto id = platform::ItemIdentity::ofPath(path.c_str());", "an identity taken by path"),
            ("held folder", "    auto f = platform::HeldFolder::open(path);", "a folder held by path"),
            ("held item", "    auto i = platform::HeldItem::byPath(platform::FolderItem(path));", "an item held by path"),
            ("stream", "    std::ifstream in(path);", "a file opened by path"),
            ("filesystem", "    bool there = std::filesystem::exists(path);", "a path examined or changed"),
            ("Qt", "    QFileInfo info(QString::fromStdString(path));", "a path examined or changed by Qt"),
        ]
        for folder in ("browser", "info", "hexview"):
            for what, body, said in cases:
                with self.subTest(folder=folder, call=what):
                    code, out = run_check({folder + "/Command.cpp": command(body)})
                    self.assertEqual(code, 1, out)
                    self.assertIn("src/%s/Command.cpp:" % folder, out)
                    self.assertIn(said, out)

    def test_what_is_not_a_call_by_path_in_a_command_is_let_be(self):
        cases = [
            ("through a held folder", "    ::openat(dirfd, \"name\", O_RDONLY | O_NOFOLLOW);\n"
                                      "    struct stat st{};\n    ::fstatat(dirfd, \"name\", &st, AT_SYMLINK_NOFOLLOW);"),
            ("in a comment", "    // never ::open(path.c_str(), O_RDONLY) here\n    /* nor ::stat(path) */"),
            ("in a string", "    const char* said = \"::open(path) is refused\";"),
            ("a function of our own", "    panel.open();\n    presenter->open(held);\n    Document::open(held);"),
            ("a member of our own", "    struct stat st{};\n    held.status(st);"),
        ]
        for what, body in cases:
            with self.subTest(what):
                code, out = run_check({"browser/Command.cpp": command(body)})
                self.assertEqual(code, 0, out)
                self.assertEqual(out, "")

    def test_code_below_the_commands_is_let_be(self):
        code, out = run_check({"platform/system/Opener.cpp": command("    ::open(path.c_str(), O_RDONLY);")})
        self.assertEqual((code, out), (0, ""))

    def test_a_listed_place_is_let_be_and_only_it(self):
        files = {"browser/Desktop.cpp": command("    auto f = platform::HeldFolder::open(desktopPath);\n"
                                                "    auto g = platform::HeldFolder::open(path);")}
        allowed = "# why each\nsrc/browser/Desktop.cpp: HeldFolder::open(desktopPath)  # the desktop folder\n"
        code, out = run_check(files, allowed)
        self.assertEqual(code, 1, out)
        self.assertIn("src/browser/Desktop.cpp:5: a folder held by path", out)
        self.assertNotIn("desktopPath", out)
        # The list names a file and a call: the same call in another file is refused.
        code, out = run_check({"browser/Other.cpp": command("    platform::HeldFolder::open(desktopPath);")}, allowed)
        self.assertEqual(code, 1, out)
        self.assertIn("src/browser/Other.cpp:4", out)
        self.assertIn("no longer there", out)


if __name__ == "__main__":
    SOURCE_DIR = os.path.abspath(sys.argv.pop(1))
    unittest.main()

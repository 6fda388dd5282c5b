#!/usr/bin/env python3
"""The naming check itself (tools/naming/check.py), run on small trees of its
own: a kept name is let be only in the file and class the kept list names for
it, a kept name no longer declared there fails a full sweep, and a quick run
checks the sources a change touches (against the upstream where there is
one), those including a changed header among them.

    test_naming_check.py SOURCE_DIR [--clang-tidy PATH]
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE_DIR = None
CLANG_TIDY = None

LOADER_H = "#pragma once\nclass Loader {\npublic:\n    void Reload();\n};\n"
LOADER_CPP = '#include "old/Loader.h"\nvoid Loader::Reload() {}\n'
VIEWER_H = "#pragma once\nclass Viewer {\npublic:\n    void Reload();\n};\n"
VIEWER_CPP = '#include "fresh/Viewer.h"\nvoid Viewer::Reload() {}\n'
USER_CPP = '#include "old/Loader.h"\nvoid use(Loader& l) { l.Reload(); }\n'
# A header of published names that a new declaration joins.
TYPES_H = """#pragma once
#include <string>
// "{" in a comment and "}" in a text do not open or close a class.
class MyFileTypes {
public:
    struct FileType {
        std::string Name = "}";
    };
    static void Initialize();
};
"""
FRESH = "struct Fresh {\n    int Name;\n    void Initialize();\n};\n"
TYPES_CPP = '#include "app/MyFileTypes.h"\nvoid MyFileTypes::Initialize() {}\n'
TYPES_KEPT = "src/app/MyFileTypes.h: MyFileTypes::FileType::Name MyFileTypes::Initialize\n"


class Tree:
    """A tree with the project's naming rule, the given files and kept list,
    and a compile_commands.json for its sources."""

    def __init__(self, files, kept):
        self.root = os.path.realpath(tempfile.mkdtemp(prefix="naming-check-"))
        shutil.copy(os.path.join(SOURCE_DIR, ".clang-tidy"), self.root)
        self.write("tools/naming/kept-names.txt", kept)
        for path, text in files.items():
            self.write(path, text)
        self.build = os.path.join(self.root, "build")
        os.makedirs(self.build)
        sources = sorted(p for p in files if p.endswith(".cpp"))
        with open(os.path.join(self.build, "compile_commands.json"), "w", encoding="utf-8") as f:
            json.dump([{"directory": self.root, "file": p,
                        "arguments": ["clang++", "-std=c++20", "-I" + os.path.join(self.root, "src"), "-c", p,
                                      "-o", "/dev/null"]}
                       for p in sources], f)

    def write(self, path, text):
        full = os.path.join(self.root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)

    def git(self, *args):
        subprocess.run(["git", "-C", self.root, "-c", "user.name=t", "-c", "user.email=t@t"] + list(args),
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def check(self, *args, env=None):
        argv = [sys.executable, os.path.join(SOURCE_DIR, "tools", "naming", "check.py"), self.root, self.build,
                "--clang-tidy", CLANG_TIDY, "-j", "2"] + list(args)
        environ = {k: v for k, v in os.environ.items() if k not in ("CI", "VANTOREL_NAMING")}
        environ.update(env or {})
        done = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=environ,
                              check=False)
        return done.returncode, done.stdout

    def remove(self):
        shutil.rmtree(self.root)


class KeptNames(unittest.TestCase):
    def tree(self, files, kept):
        t = Tree(files, kept)
        self.addCleanup(t.remove)
        return t

    def test_a_kept_name_passes_where_it_is_declared(self):
        t = self.tree({"src/old/Loader.h": LOADER_H, "src/old/Loader.cpp": LOADER_CPP, "src/use/User.cpp": USER_CPP},
                      "src/old/Loader.h: Loader::Reload\n")
        code, out = t.check("--all")
        self.assertEqual(code, 0, out)
        self.assertIn("2 sources checked", out)

    def test_a_kept_name_declared_in_a_new_place_is_refused(self):
        t = self.tree({"src/old/Loader.h": LOADER_H, "src/old/Loader.cpp": LOADER_CPP,
                       "src/fresh/Viewer.h": VIEWER_H, "src/fresh/Viewer.cpp": VIEWER_CPP},
                      "src/old/Loader.h: Loader::Reload\n")
        code, out = t.check("--all")
        self.assertEqual(code, 1, out)
        self.assertIn("src/fresh/Viewer.h:4:10: invalid case style for method 'Reload'", out)
        self.assertNotIn("src/old/Loader.h", out)

    def test_a_kept_name_no_longer_declared_there_fails_the_full_sweep(self):
        t = self.tree({"src/old/Loader.h": LOADER_H, "src/old/Loader.cpp": LOADER_CPP},
                      "src/old/Loader.h: Loader::Reload Loader::Refresh\n")
        code, out = t.check("--all")
        self.assertEqual(code, 1, out)
        self.assertIn("src/old/Loader.h: Loader::Refresh is kept but not declared there any more", out)
        self.assertNotIn("Reload is kept", out)


    def test_a_kept_name_given_to_a_new_class_of_its_file_is_refused(self):
        t = self.tree({"src/app/MyFileTypes.h": TYPES_H, "src/app/MyFileTypes.cpp": TYPES_CPP}, TYPES_KEPT)
        code, out = t.check("--all")
        self.assertEqual(code, 0, out)
        t.write("src/app/MyFileTypes.h", TYPES_H + FRESH)
        code, out = t.check("--all")
        self.assertEqual(code, 1, out)
        self.assertIn("src/app/MyFileTypes.h:12:9: invalid case style for public member 'Name' (Fresh::Name)", out)
        self.assertIn("src/app/MyFileTypes.h:13:10: invalid case style for method 'Initialize' (Fresh::Initialize)",
                      out)
        self.assertNotIn("MyFileTypes.h:7:", out)
        self.assertNotIn("MyFileTypes.h:9:", out)

    def test_rekeep_follows_a_kept_name_to_the_file_that_declares_it_now(self):
        moved = {"src/fresh/Loader.h": LOADER_H, "src/fresh/Loader.cpp": LOADER_CPP.replace("old/", "fresh/"),
                 "src/fresh/Viewer.h": VIEWER_H, "src/fresh/Viewer.cpp": VIEWER_CPP}
        t = self.tree(moved, "# the list\nsrc/old/Loader.h: Loader::Reload\n")
        code, out = t.check("--rekeep")
        self.assertEqual(code, 1, out)
        self.assertIn("src/fresh/Viewer.h:4:10: invalid case style for method 'Reload' (Viewer::Reload)", out)
        with open(os.path.join(t.root, "tools", "naming", "kept-names.txt"), encoding="utf-8") as f:
            self.assertEqual(f.read(), "# the list\nsrc/fresh/Loader.h: Loader::Reload\n")


class QuickRun(unittest.TestCase):
    """Outside CI only the sources a change touches are checked."""

    def setUp(self):
        self.t = Tree({"src/old/Loader.h": LOADER_H, "src/old/Loader.cpp": LOADER_CPP,
                       "src/use/User.cpp": USER_CPP, "src/fresh/Viewer.h": VIEWER_H,
                       "src/fresh/Viewer.cpp": VIEWER_CPP},
                      "src/old/Loader.h: Loader::Reload\nsrc/fresh/Viewer.h: Viewer::Reload\n")
        self.addCleanup(self.t.remove)
        self.t.git("init", "-q", "-b", "main")
        self.t.git("add", "-A")
        self.t.git("commit", "-q", "-m", "base")
        self.t.git("checkout", "-q", "-b", "work")

    def test_a_changed_header_checks_every_source_including_it_and_no_other(self):
        self.t.write("src/old/Loader.h", LOADER_H.replace("};", "    void Unload_it();\n};"))
        self.t.git("commit", "-q", "-am", "change")
        code, out = self.t.check()
        self.assertEqual(code, 1, out)
        self.assertIn("2 of 3 sources touched by the change against the merge base with main", out)
        self.assertIn("src/old/Loader.h:5:10: invalid case style for method 'Unload_it'", out)

    def test_a_new_name_left_in_the_working_tree_is_found(self):
        self.t.write("src/fresh/Viewer.cpp", VIEWER_CPP + "void Bad_name() {}\n")
        code, out = self.t.check()
        self.assertEqual(code, 1, out)
        self.assertIn("1 of 3 sources touched", out)
        self.assertIn("src/fresh/Viewer.cpp:3:6: invalid case style for function 'Bad_name'", out)

    def test_a_clone_whose_main_holds_the_change_checks_it_against_the_upstream(self):
        clone = Tree({"src/old/Loader.h": LOADER_H, "src/old/Loader.cpp": LOADER_CPP, "src/use/User.cpp": USER_CPP,
                      "src/fresh/Viewer.h": VIEWER_H, "src/fresh/Viewer.cpp": VIEWER_CPP},
                     "src/old/Loader.h: Loader::Reload\nsrc/fresh/Viewer.h: Viewer::Reload\n")
        self.addCleanup(clone.remove)
        clone.git("init", "-q", "-b", "main")
        clone.git("remote", "add", "origin", self.t.root)
        clone.git("fetch", "-q", "origin")
        clone.git("reset", "-q", "origin/main")
        clone.write("src/fresh/Viewer.cpp", VIEWER_CPP + "void Bad_name() {}\n")
        clone.git("commit", "-q", "-am", "on main")
        code, out = clone.check()
        self.assertEqual(code, 1, out)
        self.assertIn("1 of 3 sources touched by the change against the merge base with origin/main", out)
        self.assertIn("src/fresh/Viewer.cpp:3:6: invalid case style for function 'Bad_name'", out)

    def test_nothing_changed_checks_nothing_and_ci_checks_everything(self):
        code, out = self.t.check()
        self.assertEqual(code, 0, out)
        self.assertIn("0 of 3 sources touched", out)
        code, out = self.t.check(env={"CI": "true"})
        self.assertEqual(code, 0, out)
        self.assertIn("3 sources checked", out)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("source_dir")
    parser.add_argument("--clang-tidy", default=shutil.which("clang-tidy") or "clang-tidy")
    args, rest = parser.parse_known_args()
    SOURCE_DIR = os.path.realpath(args.source_dir)
    CLANG_TIDY = args.clang_tidy
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)

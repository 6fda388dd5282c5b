/*
 * Checks that TypedPathBreak::find, given a held folder and a typed path, reports two things. It
 * gives the path as typed up to the first part that does not lead to a folder, and the errno that
 * part gives. When every part resolves to a folder, the error is 0. A scratch folder is built with
 * a folder, a nested folder, a regular file and a relative link to the nested folder. Then a table
 * of typed paths runs against it, each case under its own trace label.
 */
#include "platform/identity/TypedPathBreak.h"

#include "platform/identity/HeldFolder.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

namespace {

using platform::TypedPathBreak;

// The part named is the first one that does not lead to a folder, however
// the path was typed: "sub/dump.txt" with no "sub" names "sub", not the file.
TEST(TypedPathBreak, NamesTheFirstPartThatIsNoFolder) {
    const testsupport::ScratchFolder dir("typedbreak");
    ASSERT_EQ(::mkdir((dir / "a").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / "a/inner").c_str(), 0755), 0);
    std::ofstream(dir / "a/file.txt") << "x";
    // The link target is relative, so "a/toInner/.." climbs back out of inner. The expected
    // prefixes keep the text as typed, with links and doubled slashes, and drop only a trailing
    // slash after a missing part.
    ASSERT_EQ(::symlink("inner", (dir / "a/toInner").c_str()), 0);
    const platform::HeldFolder from = platform::HeldFolder::open(dir.path());
    ASSERT_TRUE(from.valid());
    struct Case {
        const char* what;
        std::string path;
        std::string upTo;
        int error;
    };
    const std::vector<Case> cases{
        {"a folder missing before the name", "sub/dump.txt", "sub", ENOENT},
        {"a folder missing deeper", "a/missing/more/dump.txt", "a/missing", ENOENT},
        {"a file where a folder is needed", "a/file.txt/dump.txt", "a/file.txt", ENOTDIR},
        {"the last name missing", "a/inner/nothing", "a/inner/nothing", ENOENT},
        {"an absolute path", dir / "gone/x", dir / "gone", ENOENT},
        {"doubled and trailing slashes", "a//missing/", "a//missing", ENOENT},
        {"through a link and up again", "a/toInner/../nope/x", "a/toInner/../nope", ENOENT},
        {"every part a folder", "a/toInner/", "a/toInner/", 0},
        {"the folder itself", "", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TypedPathBreak found = TypedPathBreak::find(from, c.path);
        EXPECT_EQ(found.upTo, c.upTo);
        EXPECT_EQ(found.error, c.error);
    }
}

}  // namespace

/*
 * Copies files and folders with TreeCopier::copy, which takes a source, a destination folder and a
 * function giving a name for each number. The tests check that a taken name is passed over and its
 * file left alone. They check that a copy's mode drops set-id bits and obeys the umask. A folder
 * must be copied with all its contents, and items that are not copied are listed in notCopied.
 * Copying a folder into itself is refused.
 */
#include "platform/system/TreeCopier.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using platform::TreeCopier;

class Copier : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, so tmpl then holds the new folder's path.
        char tmpl[] = "/tmp/vantorel-copy-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
    std::string p(const std::string& rel) const { return dir + "/" + rel; }
    std::string read(const std::string& rel) const {
        std::ifstream f(p(rel), std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    std::string dir;
};

TEST_F(Copier, TakenNamesAreSkippedNeverOverwritten) {
    std::ofstream(p("src")) << "new";
    std::ofstream(p("copy-1")) << "old";
    // The name function is asked again with the next number while its name is taken: copy-1
    // exists, so the copy lands at copy-2.
    const auto r = TreeCopier::copy(p("src"), dir, [](int n) { return "copy-" + std::to_string(n); });
    EXPECT_TRUE(r.copied);
    EXPECT_EQ(r.name, "copy-2");
    EXPECT_EQ(read("copy-1"), "old");
    EXPECT_EQ(read("copy-2"), "new");
}

TEST_F(Copier, ModesLoseSetIdBitsAndFollowTheUmask) {
    std::ofstream(p("tool")) << "#!";
    ASSERT_EQ(::chmod(p("tool").c_str(), 04777), 0);
    // Under umask 022, 04777 loses the setuid bit and group and other write, leaving 0755. The old
    // umask is restored at once so that later tests are not affected.
    const mode_t old = ::umask(022);
    const auto r = TreeCopier::copy(p("tool"), dir, [](int) { return std::string("tool2"); });
    ::umask(old);
    ASSERT_TRUE(r.copied);
    struct stat st;
    ASSERT_EQ(::stat(p("tool2").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
}

TEST_F(Copier, AFolderGoesWholeButNotIntoItself) {
    ASSERT_EQ(::mkdir(p("f").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(p("f/sub").c_str(), 0755), 0);
    std::ofstream(p("f/sub/x")) << "x";
    // A FIFO is created beside the subfolder to show which items the copy leaves out.
    ASSERT_EQ(::mkfifo(p("f/pipe").c_str(), 0600), 0);
    auto r = TreeCopier::copy(p("f"), dir, [](int) { return std::string("g"); });
    EXPECT_TRUE(r.copied);
    EXPECT_EQ(read("g/sub/x"), "x");
    ASSERT_EQ(r.notCopied.size(), 1u) << "a pipe is not copied, and said so";
    EXPECT_EQ(r.notCopied[0].path, p("f/pipe"));

    // The destination lies inside the source, so the copy is refused and nothing is made under
    // f/sub.
    r = TreeCopier::copy(p("f"), p("f/sub"), [](int) { return std::string("again"); });
    EXPECT_FALSE(r.copied);
    EXPECT_TRUE(r.intoItself);
    struct stat st;
    EXPECT_NE(::lstat(p("f/sub/again").c_str(), &st), 0);
}

} // namespace

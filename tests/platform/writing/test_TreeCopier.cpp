#include "platform/writing/TreeCopier.h"

#include "platform/identity/FileSystemPlace.h"
#include "platform/system/UniqueFd.h"
#include "support/DeepTree.h"
#include "support/ExfatMount.h"
#include "support/FileSystemRefusals.h"
#include "support/ScratchTree.h"
#include "support/SyscallKill.h"
#include "support/SyscallRefusal.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using platform::TreeCopier;
constexpr auto kCannotHoldLinks = platform::SystemError::Reason::CannotHoldLinks;
constexpr auto kNameNotHeld = platform::SystemError::Reason::NameNotHeld;

class Copier : public ScratchTree {
protected:
    Copier() : ScratchTree("copy") {}
};

TEST_F(Copier, TakenNamesAreSkippedNeverOverwritten) {
    std::ofstream(p("src")) << "new";
    std::ofstream(p("copy-1")) << "old";
    const auto r = TreeCopier::copy(p("src"), dir, [](int n) { return "copy-" + std::to_string(n); });
    EXPECT_TRUE(r.copied);
    EXPECT_EQ(r.name, "copy-2");
    EXPECT_EQ(read("copy-1"), "old");
    EXPECT_EQ(read("copy-2"), "new");
}

TEST_F(Copier, EachItemCopiedIsCountedAndAStopLeavesTheSourceAlone) {
    folder("src");
    folder("src/a");
    file("src/a/1");
    file("src/2");
    auto name = [](int n) { return "copy-" + std::to_string(n); };
    platform::WorkControl counted;
    const auto all = TreeCopier::copy(p("src"), dir, name, &counted);
    EXPECT_TRUE(all.copied);
    EXPECT_FALSE(all.stopped);
    EXPECT_EQ(all.items, 4u);
    EXPECT_EQ(counted.done(), 4u);

    // Asked to stop before anything is copied: a file leaves no copy, a
    // folder only its empty copy, and the source is as it was.
    platform::WorkControl stopped;
    stopped.requestStop();
    const auto aFile = TreeCopier::copy(
        p("src/2"), dir, [](int) { return std::string("file copy"); }, &stopped);
    EXPECT_FALSE(aFile.copied);
    EXPECT_TRUE(aFile.stopped);
    EXPECT_TRUE(aFile.notCopied.empty()) << "a stop is no failure";
    EXPECT_FALSE(exists("file copy"));
    const auto aFolder = TreeCopier::copy(
        p("src"), dir, [](int) { return std::string("folder copy"); }, &stopped);
    EXPECT_TRUE(aFolder.stopped);
    EXPECT_TRUE(aFolder.notCopied.empty());
    EXPECT_TRUE(exists("folder copy"));
    EXPECT_FALSE(exists("folder copy/a"));
    EXPECT_EQ(read("src/a/1"), "x");
    EXPECT_EQ(read("src/2"), "x");
}

TEST_F(Copier, ModesLoseSetIdBitsAndFollowTheUmask) {
    std::ofstream(p("tool")) << "#!";
    ASSERT_EQ(::chmod(p("tool").c_str(), 04777), 0);
    folder("kit");
    folder("kit/inner");
    ASSERT_EQ(::chmod(p("kit/inner").c_str(), 02771), 0);
    ASSERT_EQ(::chmod(p("kit").c_str(), 0705), 0);
    const mode_t old = ::umask(022);
    const auto r = TreeCopier::copy(p("tool"), dir, [](int) { return std::string("tool2"); });
    const auto folders = TreeCopier::copy(p("kit"), dir, [](int) { return std::string("kit2"); });
    ::umask(old);
    ASSERT_TRUE(r.copied);
    ASSERT_TRUE(folders.copied);
    struct stat st;
    ASSERT_EQ(::stat(p("tool2").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    ASSERT_EQ(::stat(p("kit2").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0705u);
    ASSERT_EQ(::stat(p("kit2/inner").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0751u);
}

TEST_F(Copier, AFolderGoesWholeButNotIntoItself) {
    ASSERT_EQ(::mkdir(p("f").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(p("f/sub").c_str(), 0755), 0);
    std::ofstream(p("f/sub/x")) << "x";
    ASSERT_EQ(::mkfifo(p("f/pipe").c_str(), 0600), 0);
    auto r = TreeCopier::copy(p("f"), dir, [](int) { return std::string("g"); });
    EXPECT_TRUE(r.copied);
    EXPECT_EQ(read("g/sub/x"), "x");
    ASSERT_EQ(r.notCopied.size(), 1u) << "a pipe is not copied, and said so";
    EXPECT_EQ(r.notCopied[0].path, p("f/pipe"));

    r = TreeCopier::copy(p("f"), p("f/sub"), [](int) { return std::string("again"); });
    EXPECT_FALSE(r.copied);
    EXPECT_TRUE(r.intoItself);
    struct stat st;
    EXPECT_NE(::lstat(p("f/sub/again").c_str(), &st), 0);
}

TEST_F(Copier, AVolumeMountedInsideIsLeftOutAndSaid) {
    for (const bool realMount : {false, true}) {
        SCOPED_TRACE(realMount ? "a tmpfs mounted inside" : "a folder standing in for a mount");
        const std::string top = realMount ? "real" : "stand-in";
        folder(top);
        folder(top + "/mnt");
        folder(top + "/sub");
        std::ofstream(p(top + "/sub/kept")) << "k";
        if (realMount) {
            if (!mountAt(top + "/mnt")) GTEST_SKIP() << "no right to mount here";
        } else {
            standInMount(top + "/mnt");
        }
        std::ofstream(p(top + "/mnt/foreign")) << "f";
        const auto r = TreeCopier::copy(p(top), dir, [&](int) { return top + "-copy"; });
        platform::FileSystemPlace::setMountProbe(nullptr);
        EXPECT_TRUE(r.copied);
        ASSERT_EQ(r.notCopied.size(), 1u);
        EXPECT_EQ(r.notCopied[0].path, p(top + "/mnt"));
        EXPECT_EQ(r.notCopied[0].error, EXDEV);
        EXPECT_FALSE(exists(top + "-copy/mnt"));
        EXPECT_EQ(read(top + "-copy/sub/kept"), "k");
    }
}

// The descriptors this process holds now.
int openDescriptors() {
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (::readdir(d)) ++n;
        ::closedir(d);
        n -= 3;  // ".", ".." and the listing's own
    }
    return n;
}

// Runs `body` with at most `spare` descriptors free above those held now.
template <typename F>
void withSpareDescriptors(int spare, F body) {
    struct rlimit old;
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    struct rlimit tight = old;
    tight.rlim_cur = rlim_t(openDescriptors() + spare);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    body();
    ::setrlimit(RLIMIT_NOFILE, &old);
}

TEST_F(Copier, AFewSpareDescriptorsStillCopyADeepTreeWhole) {
    std::string rel = "few";
    folder(rel);
    for (int level = 0; level < 120; ++level) {
        rel += "/d";
        folder(rel);
    }
    std::ofstream(p(rel + "/bottom")) << "b";
    for (int spare : {12, 20, 40}) {
        SCOPED_TRACE("spare descriptors: " + std::to_string(spare));
        const std::string name = "c" + std::to_string(spare);
        TreeCopier::Result r;
        withSpareDescriptors(spare, [&] { r = TreeCopier::copy(p("few"), dir, [&](int) { return name; }); });
        EXPECT_TRUE(r.copied);
        EXPECT_TRUE(r.notCopied.empty()) << (r.notCopied.empty() ? "" : r.notCopied[0].error.text());
        EXPECT_EQ(read(name + rel.substr(3) + "/bottom"), "b");
    }
}

TEST_F(Copier, AFolderThatCannotBeReadIsNeverAWholeCopySilently) {
    // Short of descriptors, a walk fails at one step or another: every
    // failure must be said, or the copy be whole.
    std::string rel = "t";
    folder(rel);
    for (int level = 0; level < 5; ++level) {
        std::ofstream(p(rel + "/f")) << level;
        rel += "/d";
        folder(rel);
    }
    std::ofstream(p(rel + "/last")) << "end";
    for (int spare = 0; spare <= 14; ++spare) {
        SCOPED_TRACE("spare descriptors: " + std::to_string(spare));
        const std::string name = "c" + std::to_string(spare);
        TreeCopier::Result r;
        withSpareDescriptors(spare, [&] { r = TreeCopier::copy(p("t"), dir, [&](int) { return name; }); });
        if (!r.notCopied.empty()) continue;
        EXPECT_TRUE(r.copied);
        EXPECT_EQ(read(name + "/d/d/d/d/d/last"), "end") << "a partial copy reported as whole";
        EXPECT_EQ(read(name + "/d/d/d/d/f"), "4");
    }
}

TEST_F(Copier, ATreeDeeperThanTheDescriptorsAllowedIsCopiedWhole) {
    std::string rel = "deep";
    folder(rel);
    constexpr int kLevels = 600;
    for (int level = 0; level < kLevels; ++level) {
        rel += "/d";
        folder(rel);
    }
    std::ofstream(p(rel + "/bottom")) << "b";
    TreeCopier::Result r;
    withSpareDescriptors(100, [&] { r = TreeCopier::copy(p("deep"), dir, [](int) { return std::string("copy"); }); });
    EXPECT_TRUE(r.copied);
    EXPECT_TRUE(r.notCopied.empty()) << r.notCopied[0].path.size() << " " << r.notCopied[0].error.text();
    EXPECT_EQ(read("copy" + rel.substr(4) + "/bottom"), "b");
}

}  // namespace

namespace {

// A folder far deeper inside the source than any path can name, reached
// through a chain of links each spanning a thousand levels.
TEST_F(Copier, AFolderIsNeverCopiedIntoItselfHoweverDeepTheTargetLies) {
    folder("src");
    constexpr int kLevels = 5000, kSpan = 1000;
    ASSERT_TRUE(coretest::makeDeepTree(p("src"), kLevels, "a", ""));
    std::string down;
    for (int i = 0; i < kSpan; ++i) down += "a/";
    platform::UniqueFd at(::open(p("src").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (int level = 0; level < kLevels; level += kSpan) {
        const std::string target = level + kSpan == kLevels ? down.substr(0, down.size() - 1) : down + "n";
        ASSERT_EQ(::symlinkat(target.c_str(), at.get(), "n"), 0);
        for (int i = 0; i < kSpan && level + kSpan < kLevels; ++i)
            at.reset(::openat(at.get(), "a", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(at);
    }
    struct stat bottom {};
    ASSERT_EQ(::stat(p("src/n").c_str(), &bottom), 0);
    ASSERT_TRUE(S_ISDIR(bottom.st_mode));

    auto r = TreeCopier::copy(p("src"), p("src/n"), [](int) { return std::string("copy"); });
    EXPECT_FALSE(r.copied);
    EXPECT_TRUE(r.intoItself);
    struct stat st;
    EXPECT_NE(::lstat(p("src/n/copy").c_str(), &st), 0) << "a copy was made inside the source";
    coretest::removeDeepContents(p("src"));
}

// A duplicate of a sparse file (8 KiB in 256 MiB) takes the blocks of its
// data, not of its length, which it keeps.
TEST_F(Copier, ASparseFileIsDuplicatedWithItsHoles) {
    constexpr off_t kLength = off_t(256) << 20;
    {
        platform::UniqueFd f(::open(p("sparse").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        ASSERT_TRUE(f.valid());
        const std::string data(8192, 'd');
        ASSERT_EQ(::pwrite(f.get(), data.data(), data.size(), kLength / 2), ssize_t(data.size()));
        ASSERT_EQ(::ftruncate(f.get(), kLength), 0);
    }
    const auto r = TreeCopier::copy(p("sparse"), dir, [](int) { return std::string("copy"); });
    ASSERT_TRUE(r.copied);
    EXPECT_TRUE(r.notCopied.empty());
    struct stat st {};
    ASSERT_EQ(::stat(p("copy").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, kLength);
    EXPECT_LE(std::uint64_t(st.st_blocks) * 512, std::uint64_t(1) << 20) << "the copy's holes were filled";
    std::ifstream in(p("copy"), std::ios::binary);
    in.seekg(kLength / 2 - 1);
    char around[8194] = {};
    in.read(around, sizeof around);
    EXPECT_EQ(around[0], '\0');
    EXPECT_EQ(std::string(around + 1, 8192), std::string(8192, 'd'));
    EXPECT_EQ(around[8193], '\0');
}

// The same on a real exFAT disk through FUSE, where the machine allows one:
// a file and a folder duplicated from another disk and on the disk itself.
TEST_F(Copier, OnARealExfatDiskFilesAndFoldersAreDuplicatedWhole) {
    testsupport::ExfatMount disk;
    if (!disk.mounted()) GTEST_SKIP() << "no exFAT disk here: " << disk.why();
    folder("src");
    std::ofstream(p("src/a")) << "alpha";
    std::ofstream(p("src/b")) << std::string(300000, 'b');
    const std::string on = disk.path();
    const auto named = [](const std::string& name) { return [name](int) { return name; }; };
    const TreeCopier::Result results[] = {
        TreeCopier::copy(p("src/a"), on, named("a")),
        TreeCopier::copy(p("src"), on, named("src")),
        TreeCopier::copy(on + "/a", on, named("a copy")),
        TreeCopier::copy(on + "/src", on, named("src copy")),
        TreeCopier::copy(on + "/a", on, [](int n) { return n == 1 ? std::string("a") : "a " + std::to_string(n); }),
    };
    for (const TreeCopier::Result& r : results) {
        EXPECT_TRUE(r.copied);
        for (const auto& f : r.notCopied) ADD_FAILURE() << f.path << ": " << f.error.text();
    }
    EXPECT_EQ(results[4].name, "a 2");
    for (const char* copy : {"a", "a copy", "a 2", "src/a", "src copy/a"}) {
        std::ifstream in(on + "/" + copy);
        std::stringstream got;
        got << in.rdbuf();
        EXPECT_EQ(got.str(), "alpha") << copy;
    }
    struct stat st {};
    ASSERT_EQ(::stat((on + "/src copy/b").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 300000);
    for (const std::string& folderName : {on, on + "/src", on + "/src copy"}) {
        DIR* d = ::opendir(folderName.c_str());
        ASSERT_NE(d, nullptr);
        while (const dirent* e = ::readdir(d))
            EXPECT_TRUE(e->d_name[0] != '.' || !std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, ".."))
                << "left behind: " << folderName << "/" << e->d_name;
        ::closedir(d);
    }
}

// The umask is read, never set: set to 0 even for an instant, it would let
// a file another thread creates meanwhile (an extraction, a dump) take no
// mask at all. The copy is killed should it ever set it.
TEST_F(Copier, ACopyNeverSetsTheProcessUmask) {
    folder("src");
    std::ofstream(p("src/a")) << "alpha";
    ASSERT_EQ(::chmod(p("src/a").c_str(), 0777), 0);
    const std::string said = testsupport::killAtSyscall(
        SYS_umask, [](int, const seccomp_data&) { return testsupport::AtCall::Kill; },
        [&] {
            const auto r = TreeCopier::copy(p("src"), dir, [](int) { return std::string("copy"); });
            return r.copied && r.notCopied.empty() ? 0 : 1;
        });
    EXPECT_EQ(said, "exited 0");
    const mode_t umask = ::umask(022);
    ::umask(umask);
    struct stat st {};
    ASSERT_EQ(::stat(p("copy/a").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0777u & ~umask);
}

// A copy killed at any moment (here: as it is about to copy some file's
// bytes, or to write a file's last ones) never leaves a file under its final
// name that is not the whole copy, with its mode, date and attributes: one
// cut short there is taken by the user for the whole duplicate.
// On a file system without unnamed files, extended attributes, links or
// rename flags (exFAT through FUSE, as a USB disk mounts), a file and a
// folder are duplicated whole, under names nothing held, leaving nothing else.
TEST_F(Copier, AFileSystemWithoutUnnamedFilesLinksOrRenameFlagsStillGetsWholeCopies) {
    folder("src");
    folder("src/in");
    std::ofstream(p("src/a")) << "alpha";
    std::ofstream(p("src/in/b")) << std::string(200000, 'b');
    std::ofstream(p("taken")) << "mine";
    TreeCopier::Result file, tree, taken;
    ASSERT_TRUE(testsupport::withExfatFuseRefusals([&] {
        file = TreeCopier::copy(p("src/a"), dir, [](int) { return std::string("a copy"); });
        tree = TreeCopier::copy(p("src"), dir, [](int) { return std::string("src copy"); });
        taken =
            TreeCopier::copy(p("src/a"), dir, [](int n) { return n == 1 ? "taken" : "taken " + std::to_string(n); });
    }));
    for (const TreeCopier::Result* r : {&file, &tree, &taken}) {
        EXPECT_TRUE(r->copied);
        for (const auto& f : r->notCopied) ADD_FAILURE() << f.path << ": " << f.error.text();
    }
    EXPECT_EQ(read("a copy"), "alpha");
    EXPECT_EQ(read("src copy/a"), "alpha");
    EXPECT_EQ(read("src copy/in/b"), std::string(200000, 'b'));
    EXPECT_EQ(tree.items, 4u);
    EXPECT_EQ(taken.name, "taken 2");
    EXPECT_EQ(read("taken"), "mine");
    std::vector<std::string> names;
    for (const std::string& folderName : {dir, p("src copy"), p("src copy/in")}) {
        DIR* d = ::opendir(folderName.c_str());
        ASSERT_NE(d, nullptr);
        while (const dirent* e = ::readdir(d))
            if (e->d_name[0] == '.' && std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.push_back(folderName + "/" + e->d_name);
        ::closedir(d);
    }
    EXPECT_TRUE(names.empty()) << "left behind: " << names.front();
}

TEST_F(Copier, ACopyKilledMidwayLeavesOnlyWholeFilesUnderTheirNames) {
    folder("src");
    folder("src/in");
    const std::vector<std::pair<std::string, std::size_t>> files = {
        {"src/a", 300000}, {"src/in/b", 70000}, {"src/c", 1}};
    for (const auto& [rel, size] : files) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i) bytes[i] = char('a' + i % 23);
        std::ofstream(p(rel), std::ios::binary) << bytes;
        ASSERT_EQ(::chmod(p(rel).c_str(), 0640), 0);
        ASSERT_EQ(::setxattr(p(rel).c_str(), "user.kept", rel.data(), rel.size(), 0), 0);
        const struct timespec times[2] = {{1000000, 0}, {2000000, 5}};
        ASSERT_EQ(::utimensat(AT_FDCWD, p(rel).c_str(), times, 0), 0);
    }
    const mode_t umask = ::umask(0);
    ::umask(umask);
    int killed = 0;
    // On a file system with unnamed files, and on one as exFAT through FUSE,
    // where the copy is a named temporary renamed at the end.
    const std::vector<std::pair<bool, long>> kills = {{false, SYS_copy_file_range}, {false, SYS_fchmod},
                                                      {false, SYS_utimensat},       {true, SYS_copy_file_range},
                                                      {true, SYS_fchmod},           {true, SYS_renameat}};
    for (const auto& kill : kills) {
        const bool refusing = kill.first;
        const long call = kill.second;
        for (int at = 1; at <= 6; ++at) {
            const std::string name =
                std::string(refusing ? "refusing-" : "copy-") + std::to_string(call) + "-" + std::to_string(at);
            SCOPED_TRACE(name);
            const std::string said = testsupport::killAtSyscall(
                call,
                [at](int n, const seccomp_data&) {
                    return n == at ? testsupport::AtCall::Kill : testsupport::AtCall::GoOn;
                },
                [&] {
                    bool whole = false;
                    const auto copy = [&] {
                        const auto r = TreeCopier::copy(p("src"), dir, [&](int) { return name; });
                        whole = r.copied && r.notCopied.empty();
                    };
                    if (!refusing) copy();
                    else if (!testsupport::withExfatFuseRefusals(copy))
                        return 2;
                    return whole ? 0 : 1;
                });
            EXPECT_TRUE(said.rfind("killed at call", 0) == 0 || said == "exited 0") << said;
            killed += said.rfind("killed", 0) == 0;
            for (const auto& [rel, size] : files) {
                const std::string copied = name + rel.substr(3);
                struct stat st {};
                if (::lstat(p(copied).c_str(), &st) != 0) continue;
                EXPECT_EQ(read(copied), read(rel)) << copied;
                EXPECT_EQ(st.st_mode & 07777, 0640u & ~umask) << copied;
                EXPECT_EQ(st.st_mtim.tv_sec, 2000000) << copied;
                // Where the file system keeps extended attributes.
                char value[64] = {};
                const ssize_t n = ::lgetxattr(p(copied).c_str(), "user.kept", value, sizeof value);
                if (!refusing) {
                    EXPECT_EQ(std::string(value, std::size_t(std::max<ssize_t>(n, 0))), rel) << copied;
                }
            }
            // Nothing else of ours is left beside the copies but, where a
            // kill came while a named temporary lived, that temporary.
            if (said.rfind("killed", 0) != 0 || !refusing) {
                DIR* d = ::opendir(p(name).c_str());
                while (const dirent* e = d ? ::readdir(d) : nullptr)
                    EXPECT_TRUE(e->d_name[0] != '.' || !std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, ".."))
                        << e->d_name;
                if (d) ::closedir(d);
            }
        }
    }
    EXPECT_GT(killed, 0) << "no copy was ever killed: nothing was tried";
}

}  // namespace

// A file system that holds no symbolic links (exFAT, FAT) refuses to make
// one: the link is said not copied because the folder's file system cannot
// hold links, never as a permission refused, and the rest of a folder is
// copied. A folder that refuses new entries for good (immutable) is still a
// refusal of permission.
TEST_F(Copier, ALinkIsSaidNotCopiedWhereTheFileSystemCannotHoldLinks) {
    folder("src");
    std::ofstream(p("src/a")) << "alpha";
    ASSERT_EQ(::symlink("a", p("src/ln").c_str()), 0);
    const auto named = [](const std::string& name) { return [name](int) { return name; }; };
    struct Refusal {
        const char* what;
        int error;  // what symlinkat answers
    };
    for (const Refusal& refusal :
         {Refusal{"FAT", EPERM}, Refusal{"exFAT through FUSE", ENOSYS}, Refusal{"a network share", EOPNOTSUPP}}) {
        [&] {
            SCOPED_TRACE(refusal.what);
            folder(std::string("to ") + refusal.what);
            const std::string to = p(std::string("to ") + refusal.what);
            TreeCopier::Result link, tree;
            ASSERT_TRUE(
                testsupport::withCallsRefused({{SYS_symlinkat, refusal.error}, {SYS_symlink, refusal.error}}, [&] {
                    link = TreeCopier::copy(p("src/ln"), to, named("ln"));
                    tree = TreeCopier::copy(p("src"), to, named("src"));
                }));
            EXPECT_FALSE(link.copied);
            ASSERT_EQ(link.notCopied.size(), 1u);
            EXPECT_EQ(link.notCopied[0].error, kCannotHoldLinks) << link.notCopied[0].error.text();
            EXPECT_TRUE(tree.copied);
            ASSERT_EQ(tree.notCopied.size(), 1u);
            EXPECT_EQ(tree.notCopied[0].path, p("src/ln"));
            EXPECT_EQ(tree.notCopied[0].error, kCannotHoldLinks);
            EXPECT_EQ(read(std::string("to ") + refusal.what + "/src/a"), "alpha");
        }();
    }

    // An immutable folder on a file system that has links.
    folder("locked");
    {
        platform::UniqueFd locked(::open(p("locked").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        int flags = 0;
        if (::ioctl(locked.get(), FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            if (::ioctl(locked.get(), FS_IOC_SETFLAGS, &flags) == 0) {
                const TreeCopier::Result r = TreeCopier::copy(p("src/ln"), p("locked"), named("ln"));
                flags &= ~FS_IMMUTABLE_FL;
                ::ioctl(locked.get(), FS_IOC_SETFLAGS, &flags);
                ASSERT_EQ(r.notCopied.size(), 1u);
                EXPECT_EQ(r.notCopied[0].error, EPERM);
            }
        }
    }

    testsupport::ExfatMount disk;
    if (!disk.mounted()) GTEST_SKIP() << "no exFAT disk here: " << disk.why();
    const TreeCopier::Result link = TreeCopier::copy(p("src/ln"), disk.path(), named("ln"));
    const TreeCopier::Result tree = TreeCopier::copy(p("src"), disk.path(), named("src"));
    EXPECT_FALSE(link.copied);
    ASSERT_EQ(link.notCopied.size(), 1u);
    EXPECT_EQ(link.notCopied[0].error, kCannotHoldLinks) << link.notCopied[0].error.text();
    EXPECT_TRUE(tree.copied);
    ASSERT_EQ(tree.notCopied.size(), 1u);
    EXPECT_EQ(tree.notCopied[0].error, kCannotHoldLinks) << tree.notCopied[0].error.text();
    std::ifstream in(disk.path() + "/src/a");
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), "alpha");
}

// exFAT and FAT hold no name with some characters (":", "?", "|"...): exFAT
// through FUSE answers as if the folder were gone, FAT that the name is
// invalid. A copy there says that the folder's file system does not allow
// the name, never that the item no longer exists, and the rest arrives.
TEST_F(Copier, ANameTheFileSystemCannotHoldIsSaidSo) {
    testsupport::ExfatMount disk;
    if (!disk.mounted()) GTEST_SKIP() << "no exFAT disk here: " << disk.why();
    folder("src");
    std::ofstream(p("src/a")) << "alpha";
    std::ofstream(p("src/b:c")) << "beta";
    folder("src/d?e");
    std::ofstream(p("src/d?e/f")) << "phi";
    std::ofstream(p("x|y")) << "xy";
    const auto named = [](const std::string& name) { return [name](int) { return name; }; };
    const TreeCopier::Result file = TreeCopier::copy(p("x|y"), disk.path(), named("x|y copy"));
    const TreeCopier::Result tree = TreeCopier::copy(p("src"), disk.path(), named("src"));
    EXPECT_FALSE(file.copied);
    ASSERT_EQ(file.notCopied.size(), 1u);
    EXPECT_EQ(file.notCopied[0].error, kNameNotHeld) << file.notCopied[0].error.text();
    EXPECT_TRUE(tree.copied);
    std::map<std::string, std::string> errors;
    for (const auto& f : tree.notCopied) errors[f.path] = f.error.text();
    const std::string notHeld = platform::SystemError(kNameNotHeld).text();
    EXPECT_EQ(errors, (std::map<std::string, std::string>{{p("src/b:c"), notHeld}, {p("src/d?e"), notHeld}}));
    std::ifstream in(disk.path() + "/src/a");
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), "alpha");
}

// The kernel answers ENOLINK (a link to a remote share severed) and EILSEQ
// in its own meaning: a file that could not be read for such a reason is
// reported with the kernel's errno, never taken for the destination's file
// system refusing links or names.
struct KernelErrorCase {
    const char* name;
    int error;
};

void PrintTo(const KernelErrorCase& c, std::ostream* os) { *os << c.name; }

class CopierKernelError : public Copier, public ::testing::WithParamInterface<KernelErrorCase> {};

TEST_P(CopierKernelError, KeepsItsKernelMeaning) {
    folder("src");
    folder("to");
    std::ofstream(p("src/f")) << "phi";
    TreeCopier::Result r;
    // The source file alone is opened without blocking.
    ASSERT_TRUE(testsupport::withCallsRefused({{SYS_openat, GetParam().error, 2, O_NONBLOCK}}, [&] {
        r = TreeCopier::copy(p("src/f"), p("to"), [](int) { return std::string("f"); });
    }));
    EXPECT_FALSE(r.copied);
    ASSERT_EQ(r.notCopied.size(), 1u);
    EXPECT_EQ(r.notCopied[0].error, platform::SystemError(GetParam().error)) << r.notCopied[0].error.text();
    EXPECT_EQ(r.notCopied[0].error.text(), std::strerror(GetParam().error));
}

// ECANCELED from the kernel while the bytes are copied (a share's request
// cancelled) is the file's failure, said as such: never the user's stop,
// which ends a copy without a word about the file.
TEST_F(Copier, AKernelsCancelWhileCopyingIsSaidNotTakenForAStop) {
    folder("src");
    folder("to");
    std::ofstream(p("src/f")) << "phi";
    TreeCopier::Result r;
    ASSERT_TRUE(testsupport::withSyscallRefused(SYS_copy_file_range, ECANCELED, [&] {
        r = TreeCopier::copy(p("src/f"), p("to"), [](int) { return std::string("f"); });
    }));
    EXPECT_FALSE(r.stopped);
    ASSERT_EQ(r.notCopied.size(), 1u);
    EXPECT_EQ(r.notCopied[0].error, platform::SystemError(ECANCELED)) << r.notCopied[0].error.text();
}

INSTANTIATE_TEST_SUITE_P(Errors, CopierKernelError,
                         ::testing::Values(KernelErrorCase{"SeveredLink", ENOLINK},
                                           KernelErrorCase{"IllegalSequence", EILSEQ}),
                         [](const auto& info) { return std::string(info.param.name); });
